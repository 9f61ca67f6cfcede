"""Options on the simulated exchange: the buyer pays the premium, the seller
receives it and holds margin, positions are worth their price, and an option
that expires is closed at what it is worth against its underlying."""

import datetime as dt
import json
import math
import re
import subprocess
import sys
import textwrap

import pytest

import lumora2
from china_time import china_ns
from lumora2 import BacktestFinished, LumApi, LumBacktest, LumSim

FUTURE = "DCE.m2105"  # its options expire on 2021-04-26, at the day's close
EXPIRY_DAY = "2021-04-26"
INIT = 60000.0
SHORTFALL = "可用资金不足"


def close(a, b):
    return math.isclose(a, b, rel_tol=1e-12, abs_tol=1e-6)


def short_margin(q, under):
    """Margin of one short lot: premium value plus the larger of the
    underlying's margin less half the out-of-the-money amount, and half the
    underlying's margin (an option lot covers one lot of the future here)."""
    m = q.volume_multiple
    if q.option_class == "CALL":
        out = max(q.strike_price - under.last_price, 0.0)
    else:
        out = max(under.last_price - q.strike_price, 0.0)
    return q.last_price * m + max(under.margin - out * m / 2, under.margin / 2)


def check_position(p, q, under):
    """Every identity a Position's docstrings state, and how an option is valued."""
    assert p.symbol == p.exchange_id + "." + p.instrument_id
    assert p.pos == p.pos_long - p.pos_short
    assert p.pos_long == p.volume_long == p.pos_long_today + p.pos_long_his
    assert p.pos_short == p.volume_short == p.pos_short_today + p.pos_short_his
    assert (p.volume_long_today, p.volume_long_his) == (p.pos_long_today, p.pos_long_his)
    assert (p.volume_short_today, p.volume_short_his) == (p.pos_short_today, p.pos_short_his)
    assert close(p.float_profit, p.float_profit_long + p.float_profit_short)
    assert close(p.position_profit, p.position_profit_long + p.position_profit_short)
    assert close(p.margin, p.margin_long + p.margin_short)
    if q.ins_class == "OPTION":
        # "期权持仓盈亏为 0": the value is in the market value, at the last price.
        assert p.position_profit == p.float_profit == 0
        m = q.volume_multiple
        assert close(p.market_value_long, q.last_price * p.pos_long * m)
        assert close(p.market_value_short, q.last_price * p.pos_short * m)
        assert p.margin_long == 0
        assert close(p.margin_short, short_margin(q, under) * p.pos_short)
    else:
        assert p.market_value_long == p.market_value_short == 0


def check_account(a, positions):
    """Every identity the Account's docstrings state, against its positions."""
    assert close(a.available, a.balance - a.frozen_margin - a.margin - a.frozen_premium
                 - a.frozen_commission - a.market_value)
    assert a.ctp_balance == a.balance and a.ctp_available == a.available
    # "期权市值": long option value less short option value.
    assert close(a.market_value, sum(p.market_value_long - p.market_value_short
                                     for p in positions))
    # The day's equity: yesterday's (without options), the day's flows, the options' value.
    assert close(a.balance, a.pre_balance + a.deposit - a.withdraw + a.close_profit
                 + a.position_profit - a.commission + a.premium + a.market_value)
    assert close(a.margin, sum(p.margin for p in positions))
    assert close(a.position_profit, sum(p.position_profit for p in positions))
    assert close(a.float_profit, sum(p.float_profit for p in positions))
    assert close(a.close_profit, sum(p.close_profit for p in positions))
    assert close(a.risk_ratio, (a.margin + a.frozen_margin) / a.balance)


class Book:
    """The backtest of one future and two options on it, checked at each step."""

    def __init__(self, api, future=FUTURE):
        self.api = api
        self.account = api.get_account()
        self.under = api.get_quote(future)
        self.quotes = {future: self.under}
        self.steps = 0

    def add(self, symbol):
        self.quotes[symbol] = self.api.get_quote(symbol)

    def step(self):
        self.api.wait_update()
        self.steps += 1
        self.check()

    def check(self):
        positions = [self.api.get_position(s) for s in self.quotes]
        for s, p in zip(self.quotes, positions):
            check_position(p, self.quotes[s], self.under)
        check_account(self.account, positions)

    def open_market(self, *symbols):
        return all(math.isfinite(self.quotes[s].ask_price1)
                   and math.isfinite(self.quotes[s].bid_price1) for s in symbols)


def nearest_pair(api, options, price):
    """The call and the put of the strike nearest the price."""
    quotes = {s: api.get_quote(s) for s in options}
    strike = min({q.strike_price for q in quotes.values()}, key=lambda k: abs(k - price))
    pair = {q.option_class: s for s, q in quotes.items() if q.strike_price == strike}
    return pair["CALL"], pair["PUT"]


def trade_of(api, order):
    trades = [t for t in api.get_trade().values() if t.order_id == order.order_id]
    assert len(trades) == 1
    return trades[0]


# The option cases, in the order the backtest plays them: which option, the
# order, and what follows (the volume of a refusal is what funds cannot pay).
CASES = [
    ("buy", "call", "BUY", "OPEN", 3, "fills"),
    ("sell-to-open", "put", "SELL", "OPEN", 3, "fills"),
    ("close long", "call", "SELL", "CLOSE", 1, "fills"),
    ("close short", "put", "BUY", "CLOSE", 1, "fills"),
    ("refused for funds", "call", "BUY", "OPEN", None, SHORTFALL),
    ("refused for margin", "put", "SELL", "OPEN", None, SHORTFALL),
]


def play(book, name, option, direction, offset, volume, outcome):
    api, a, q = book.api, book.account, book.quotes[option]
    m = q.volume_multiple
    price = q.ask_price1 if direction == "BUY" else q.bid_price1
    if volume is None:
        # Just more than the funds pay: the premium for a buyer, the margin for a seller.
        lot = price * m + 1 if direction == "BUY" else short_margin(q, book.under) + 1
        volume = int(a.available // lot) + 1
        assert volume <= 200, (name, volume)
    before = dict(premium=a.premium, frozen_premium=a.frozen_premium,
                  frozen_margin=a.frozen_margin, commission=a.commission)
    position = api.get_position(option)
    held = (position.pos_long, position.pos_short)
    order = api.insert_order(option, direction, offset, volume, limit_price=price)
    if outcome != "fills":
        assert order.status == "FINISHED" and order.last_msg == outcome, name
        book.check()
        assert a.frozen_premium == before["frozen_premium"], name
        assert a.frozen_margin == before["frozen_margin"], name
        return
    # While it rests: a buy freezes its premium, a sale to open its margin.
    assert order.status == "ALIVE", name
    if direction == "BUY":
        assert close(a.frozen_premium - before["frozen_premium"], price * volume * m), name
    if (direction, offset) == ("SELL", "OPEN"):
        assert close(a.frozen_margin - before["frozen_margin"],
                     short_margin_at(q, book.under, price) * volume), name
    book.check()
    while order.status != "FINISHED":
        book.step()
    trade = trade_of(api, order)
    amount = trade.price * trade.volume * m
    # The premium changes hands at the fill; nothing stays frozen.
    paid = amount if direction == "BUY" else -amount
    assert close(before["premium"] - a.premium, paid), name
    assert close(a.commission - before["commission"], q.commission * volume), name
    assert a.frozen_premium == 0 and a.frozen_margin == 0, name
    sign = 1 if offset == "OPEN" else -1
    long_, short = held
    if (direction, offset) in (("BUY", "OPEN"), ("SELL", "CLOSE")):
        long_ += sign * volume
    else:
        short += sign * volume
    assert (position.pos_long, position.pos_short) == (long_, short), name


def short_margin_at(q, under, price):
    m = q.volume_multiple
    if q.option_class == "CALL":
        out = max(q.strike_price - under.last_price, 0.0)
    else:
        out = max(under.last_price - q.strike_price, 0.0)
    return price * m + max(under.margin - out * m / 2, under.margin / 2)


def test_option_cases_with_every_identity_at_each_step(lum_user, capsys):
    api = LumApi(LumSim(init_balance=INIT), auth=lum_user,
                 backtest=LumBacktest(dt.date(2021, 4, 23), dt.date(2021, 4, 27)))
    book = Book(api)
    under = book.under
    cases = list(CASES)
    call = put = None
    pre_balances = set()
    with pytest.raises(BacktestFinished):
        while True:
            book.step()
            pre_balances.add(book.account.pre_balance)
            if call is None:
                if not book.open_market(FUTURE):
                    continue
                # A call and a put at the strike nearest the future, and the future itself.
                call, put = nearest_pair(api, api.query_options(FUTURE), under.last_price)
                book.add(call)
                book.add(put)
                buy = api.insert_order(FUTURE, "BUY", "OPEN", 1, limit_price=under.ask_price1)
                while buy.status != "FINISHED":
                    book.step()
                continue
            if cases and book.open_market(FUTURE, call, put):
                name, option, *rest = cases.pop(0)
                play(book, name, call if option == "call" else put, *rest)
    assert not cases
    out = capsys.readouterr().out

    # Expiry: each option closed at its intrinsic value against the future's
    # settlement price of the expiry day, by an order and a trade that say so.
    settlement = under.pre_settlement  # of the expiry day, seen on the last day
    strike = book.quotes[call].strike_price
    worth = {call: max(settlement - strike, 0.0), put: max(strike - settlement, 0.0)}
    assert sorted(v > 0 for v in worth.values()) == [False, True]  # one in, one out
    for option, held in ((call, ("SELL", 2)), (put, ("BUY", 2))):
        closes = [t for t in api.get_trade().values()
                  if t.instrument_id == option.split(".")[1] and t.offset == "CLOSE"
                  and t.trade_date_time >= china_ns(EXPIRY_DAY)]
        assert [(t.direction, t.volume) for t in closes] == [held], option
        trade = closes[0]
        assert trade.price == worth[option]
        order = api.get_order(trade.order_id)
        # The figures are printed with the order, as a futures expiry's are.
        note = (f"期权 {option} 已到期, {'实值' if worth[option] > 0 else '虚值'}, 持仓 2 手按内在价值 "
                f"{worth[option]:g} 平仓 (标的 {FUTURE} 结算价 {settlement:g})")
        assert order.last_msg == note
        assert f"订单号:{order.order_id}, 开平:CLOSE" in out and f"信息:{note}" in out
        p = api.get_position(option)
        assert (p.pos, p.market_value_long, p.market_value_short, p.margin) == (0, 0, 0, 0)
    assert book.account.market_value == 0
    assert api.get_position(FUTURE).pos_long == 1
    # Each day starts from the last one's equity less its options' value.
    days = [dict(re.findall(r"(账户权益|市值):\s*(-?[\d.]+)", line))
            for line in out.splitlines() if "日期: " in line]
    assert len(days) == 3 and float(days[0]["市值"]) != 0
    for day in days[:-1]:
        assert float(day["账户权益"]) - float(day["市值"]) in pre_balances
    assert book.steps > 500


PAPER_BUY = """
import json, math, sys, lumora2
from lumora2 import LumApi
api = LumApi(lumora2.LumPaper(), auth=sys.argv[1], disable_print=True)
call, put = sys.argv[2], sys.argv[3]
quotes = {s: api.get_quote(s) for s in (call, put)}
while not all(math.isfinite(q.ask_price1) and math.isfinite(q.bid_price1) for q in quotes.values()):
    api.wait_update()
orders = [api.insert_order(call, "BUY", "OPEN", 2, limit_price=quotes[call].ask_price1),
          api.insert_order(put, "SELL", "OPEN", 1, limit_price=quotes[put].bid_price1)]
while any(o.status != "FINISHED" for o in orders):
    api.wait_update()
api.wait_update()
a = api.get_account()
print(json.dumps(dict(premium=a.premium, orders=[o.last_msg for o in orders])))
api.close()
"""


def test_paper_account_keeps_its_options_across_logins(quick_steps, lum_user):
    # Options written on the soybean-meal contract of next May.
    probe = LumApi(auth=lum_user, disable_print=True)
    try:
        future = probe.query_cont_quotes(exchange_id="DCE", product_id="m")[0]
        options = probe.query_options(future)
        under = probe.get_quote(future)
        while not math.isfinite(under.last_price):
            probe.wait_update()
        call, put = nearest_pair(probe, options, under.last_price)
    finally:
        probe.close()
    done = subprocess.run([sys.executable, "-c", textwrap.dedent(PAPER_BUY), lum_user, call, put],
                          capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    seen = json.loads(done.stdout.strip().splitlines()[-1])
    assert seen["orders"] == ["全部成交", "全部成交"]
    assert seen["premium"] != 0
    # Another process logs in later: the same options, premium and identities.
    api = LumApi(lumora2.LumPaper(), auth=lum_user, disable_print=True)
    try:
        book = Book(api, future)
        book.add(call)
        book.add(put)
        api.wait_update()
        a = book.account
        assert a.premium == seen["premium"]
        assert api.get_position(call).pos_long == 2
        assert api.get_position(put).pos_short == 1
        for _ in range(20):
            book.step()
        assert a.market_value != 0 and a.margin > 0
    finally:
        api.close()


def test_a_margin_set_on_an_option_is_what_a_short_lot_holds(lum_user):
    sim = LumSim(init_balance=INIT)
    api = LumApi(sim, auth=lum_user, disable_print=True,
                 backtest=LumBacktest(dt.date(2021, 4, 23), dt.date(2021, 4, 23)))
    book = Book(api)
    while not book.open_market(FUTURE):
        api.wait_update()
    call, put = nearest_pair(api, api.query_options(FUTURE), book.under.last_price)
    assert sim.set_margin(call, 5000) == 5000
    book.add(call)
    book.add(put)
    while not book.open_market(call, put):
        api.wait_update()
    a = book.account
    assert book.quotes[call].margin == 5000 and sim.get_margin(call) == 5000
    # Resting: the margin set is frozen per lot; filled, it is held per lot.
    resting = api.insert_order(call, "SELL", "OPEN", 2, limit_price=book.quotes[call].upper_limit)
    api.wait_update()
    assert (resting.status, a.frozen_margin) == ("ALIVE", 10000)
    api.cancel_order(resting)
    sold = {}
    for option in (call, put):
        q = book.quotes[option]
        sold[option] = api.insert_order(option, "SELL", "OPEN", 1, limit_price=q.lower_limit)
    while any(o.status != "FINISHED" for o in sold.values()):
        api.wait_update()
    api.wait_update()
    assert api.get_position(call).margin_short == 5000
    # Without a margin set, the exchange's formula.
    assert close(api.get_position(put).margin_short,
                 short_margin(book.quotes[put], book.under))
    assert close(a.margin, 5000 + api.get_position(put).margin_short)
    api.close()


def test_a_closing_buy_is_checked_and_frozen_as_an_opening_buy(lum_user):
    """Buying back short options pays a premium and a commission, as buying to open
    does: refused when `available` cannot pay them, both frozen while it rests."""
    sim = LumSim(init_balance=INIT)
    api = LumApi(sim, auth=lum_user, disable_print=True,
                 backtest=LumBacktest(dt.date(2021, 4, 23), dt.date(2021, 4, 23)))
    book = Book(api)
    while not book.open_market(FUTURE):
        api.wait_update()
    _, put = nearest_pair(api, api.query_options(FUTURE), book.under.last_price)
    book.add(put)
    while not book.open_market(put):
        api.wait_update()
    q, a = book.quotes[put], book.account
    sold = api.insert_order(put, "SELL", "OPEN", 2, limit_price=q.lower_limit)
    while sold.status != "FINISHED":
        api.wait_update()
    api.wait_update()
    price, m = q.upper_limit, q.volume_multiple
    cost = price * 2 * m + 2 * q.commission

    def leave_available(funds):
        # With only options held, `available` does not follow their price: a margin
        # set per short lot leaves it where the test wants it.
        per_lot = (a.available + a.margin - funds) / 2
        assert sim.set_margin(put, per_lot) == per_lot
        api.wait_update()
        assert close(a.available, funds)

    leave_available(cost / 2)
    for offset in ("OPEN", "CLOSE"):
        order = api.insert_order(put, "BUY", offset, 2, limit_price=price)
        assert (order.status, order.last_msg) == ("FINISHED", SHORTFALL), offset
    assert close(a.available, cost / 2)
    assert api.get_position(put).pos_short == 2

    # Enough for the premium but not the commission.
    leave_available(cost - q.commission)
    order = api.insert_order(put, "BUY", "CLOSE", 2, limit_price=price)
    assert (order.status, order.last_msg) == ("FINISHED", SHORTFALL)

    leave_available(cost + 1000)
    low = q.lower_limit
    resting = api.insert_order(put, "BUY", "CLOSE", 2, limit_price=low)
    assert resting.status == "ALIVE"
    assert close(a.frozen_premium, low * 2 * m)
    assert close(a.frozen_commission, 2 * q.commission)
    assert close(a.available, cost + 1000 - low * 2 * m - 2 * q.commission)
    check_account(a, [api.get_position(s) for s in book.quotes])
    api.close()
