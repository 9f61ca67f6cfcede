"""Helpers of the tests that run update steps of a LumApi."""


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
