"""Helpers of the tests that run update steps of a LumApi."""


def through_the_book(quote, direction):
    """A limit price that trades at the next step, at the opposite price then: the day's limit
    on the far side. An order at the best opposite price seen now may rest for minutes when the
    market moves away from it; tests that need a fill must not depend on where it goes."""
    return quote.upper_limit if direction == "BUY" else quote.lower_limit


def wait_until(api, done, steps=200):
    """Runs update steps until done() holds; whether it did within `steps`."""
    for _ in range(steps):
        if done():
            return True
        api.wait_update()
    return done()


ACCOUNT_FIELDS = ["balance", "available", "float_profit", "position_profit", "margin",
                  "frozen_margin", "commission"]


def follow_account_changes(api, accounts, stepping):
    """Runs `stepping` (an iterable that makes one update step per item) and
    checks, after each step, every form of the change test of each account
    against what the script saw change; returns the changes per account and field."""
    def read(account):
        return {field: getattr(account, field) for field in ACCOUNT_FIELDS}

    seen = [read(account) for account in accounts]
    counts = [dict.fromkeys(ACCOUNT_FIELDS, 0) for _ in accounts]
    for _ in stepping:
        for account, before, count in zip(accounts, seen, counts):
            now = read(account)
            moved = {f: not abs(now[f] - before[f]) < 0.000001 for f in ACCOUNT_FIELDS}
            for field in ACCOUNT_FIELDS:
                assert api.is_changing(account, field) == moved[field], (field, before, now)
                count[field] += moved[field]
            assert api.is_changing(account, ACCOUNT_FIELDS) == any(moved.values())
            if any(moved.values()):
                assert api.is_changing(account)
            before.update(now)
    return counts
