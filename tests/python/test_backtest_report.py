"""The report printed at the end of a backtest: the month-long moving-average example
on DCE.m2201, its printed lines, their agreement with the account, and disable_print.

Backtests run in a fresh interpreter with TZ fixed to China time, since LumBacktest
reads its dates in the machine's zone."""

import math
import os
import re
import subprocess
import sys
from pathlib import Path

import pytest

from china_time import BOUND_SOURCE

EXAMPLE = Path(__file__).resolve().parents[2] / "examples" / "backtest_ma.py"
MULTIPLE = 10  # DCE.m2201
INIT_BALANCE = 10000000.0

TRADE = re.compile(
    r" INFO - 时间: (\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{6}), 合约: DCE\.m2201, "
    r"开平:(OPEN|CLOSE|CLOSETODAY), 方向:(BUY|SELL), 手数:(\d+), 价格:([-\d.e+]+), "
    r"手续费:([-\d.e+]+)$")
NUMBER = r"(-?\d+\.\d{6})"
DAY = re.compile(
    r" INFO - 日期: (\d{4}-\d\d-\d\d), 账户权益: " + NUMBER + ", 可用资金:" + NUMBER +
    ", 浮动盈亏:" + NUMBER + ", 持仓盈亏:" + NUMBER + ", 平仓盈亏:" + NUMBER + ", 市值:" + NUMBER +
    ", 保证金:" + NUMBER + ", 手续费:" + NUMBER + ", 风险度:" + NUMBER + "$")
SUMMARY = re.compile(
    r"胜率:(\S+)%, 盈亏额比例:(\S+), 收益率:(\S+)%, 年化收益率:(\S+)%, 最大回撤:(\S+)%, "
    r"年化夏普率:(\S+)$")


def run_backtest(args, auth, tmp_path, tz="Asia/Shanghai"):
    env = {"TZ": tz, "LUMORA2_DEMO_AUTH": auth}
    done = subprocess.run([sys.executable, *args], cwd=tmp_path, text=True,
                          capture_output=True, timeout=300,
                          env={**os.environ, **env})
    assert done.returncode == 0, done.stderr
    return done.stdout.splitlines()


@pytest.fixture
def month(lum_user, tmp_path):
    return run_backtest([str(EXAMPLE)], lum_user, tmp_path)


def g(value):
    """The report's general number form."""
    return f"{value:g}"


def pair_fifo(trades):
    """Winning and losing contracts and amounts, recomputed from the trade lines."""
    opens, sums = [], {"win": [0, 0.0], "loss": [0, 0.0]}
    for offset, direction, volume, price in trades:
        if offset == "OPEN":
            opens.append([direction, volume, price])
            continue
        remaining = volume
        for item in opens:
            if item[0] == direction:
                continue
            n = min(item[1], remaining)
            item[1] -= n
            remaining -= n
            d = price - item[2] if direction == "SELL" else item[2] - price
            if n:
                side = sums["win" if d >= 0 else "loss"]
                side[0] += n
                side[1] += n * d * MULTIPLE
    return sums


def test_month_backtest_prints_a_report_that_agrees_with_the_account(month):
    out = month
    assert "回测结束!" not in "\n".join(out)  # the example catches BacktestFinished
    trades_at = out.index(" INFO - 模拟交易成交记录")
    days_at = out.index(" INFO - 模拟交易账户资金")
    assert trades_at < days_at
    trade_lines, day_lines = out[trades_at + 1:days_at], out[days_at + 1:-2]
    summary, final = out[-2], out[-1]

    trades = []
    for line in trade_lines:
        m = TRADE.match(line)
        assert m, line
        # Trading day 11-01 opens with the night session of Friday 10-29.
        assert "2021-10-29 21:00" <= m[1][:16] and m[1][:10] <= "2021-11-30"
        trades.append((m[2], m[3], int(m[4]), float(m[5])))
    assert len(trades) >= 10 and {t[0] for t in trades} >= {"OPEN", "CLOSE"}

    days = [DAY.match(line) for line in day_lines]
    assert all(days), day_lines
    dates = [d[1] for d in days]
    # One line per trading day: weekdays of November (night sessions belong to the next day).
    assert dates == sorted(set(dates)) and 18 <= len(dates) <= 22
    assert all("2021-11-01" <= date <= "2021-11-30" for date in dates)
    balances = [float(d[2]) for d in days]

    # The account at the end is the last daily line.
    m = re.fullmatch(r"final balance (\S+), position (-?\d+)", final)
    assert m, final
    assert float(m[1]) == pytest.approx(balances[-1], abs=5e-7)

    s = SUMMARY.match(summary)
    assert s, summary
    pairs = pair_fifo(trades)
    (wins, won), (losses, lost) = pairs["win"], pairs["loss"]
    assert s[1] == g(wins / (wins + losses) * 100)
    assert s[2] == g(abs((won / wins) / (lost / losses)))
    assert s[3] == g((balances[-1] / INIT_BALANCE - 1) * 100)
    assert s[4] == g(((balances[-1] / INIT_BALANCE) ** (250.0 / len(balances)) - 1) * 100)
    peak, drawdown = INIT_BALANCE, 0.0
    for b in balances:
        peak = max(peak, b)
        drawdown = max(drawdown, (peak - b) / peak)
    assert s[5] == g(drawdown * 100)
    yields = [b / p - 1 for p, b in zip([INIT_BALANCE] + balances, balances)]
    mean = sum(yields) / len(yields)
    sd = math.sqrt(sum((y - mean) ** 2 for y in yields) / (len(yields) - 1))
    assert float(s[6]) == pytest.approx(math.sqrt(250) * (mean - 0.0001) / sd, rel=1e-4)


DISABLED = """
import datetime as dt, os
from lumora2 import BacktestFinished, LumApi, LumBacktest
api = LumApi(auth=os.environ["LUMORA2_DEMO_AUTH"], disable_print={disable},
             backtest=LumBacktest(dt.date(2021, 11, 1), dt.date(2021, 11, 2)))
quote = api.get_quote("DCE.m2201")
account = api.get_account()
api.insert_order("DCE.m2201", "BUY", "OPEN", 1, quote.upper_limit)
try:
    while True:
        api.wait_update()
except BacktestFinished as e:
    print("END", e, account.balance)
"""


@pytest.mark.parametrize("disable", [True, False])
def test_disable_print_silences_the_report(lum_user, tmp_path, disable):
    out = run_backtest(["-c", DISABLED.format(disable=disable)], lum_user, tmp_path)
    assert out[-1].startswith("END 回测结束! ")
    report = [line for line in out if line.startswith(" INFO - ") or line.startswith("胜率:")]
    if disable:
        assert report == []
    else:
        assert report[0] == " INFO - 模拟交易成交记录"
        assert TRADE.match(report[1]) and report[2] == " INFO - 模拟交易账户资金"
        assert all(DAY.match(line) for line in report[3:-1]) and len(report) >= 5
        assert SUMMARY.match(report[-1])
        assert float(DAY.match(report[-2])[2]) == pytest.approx(float(out[-1].split()[-1]),
                                                                 abs=5e-7)


ONE_DAY = """
import datetime as dt, os
from lumora2 import BacktestFinished, LumApi, LumBacktest
api = LumApi(auth=os.environ["LUMORA2_DEMO_AUTH"],
             backtest=LumBacktest(dt.date(2021, 11, 1), dt.date(2021, 11, 1)))
quote = api.get_quote("DCE.m2201")
account = api.get_account()
api.insert_order("DCE.m2201", "BUY", "OPEN", 10, quote.upper_limit)
try:
    while True:
        api.wait_update()
except BacktestFinished as e:
    print("END", account.balance)
"""


def test_a_loss_on_the_first_day_is_a_drawdown(lum_user, tmp_path):
    out = run_backtest(["-c", ONE_DAY], lum_user, tmp_path)
    days = [m for m in map(DAY.match, out) if m]
    assert [d[1] for d in days] == ["2021-11-01"]
    balance = float(days[0][2])
    assert balance < INIT_BALANCE  # the commission alone is a loss
    s = SUMMARY.match(out[-2])
    assert s, out[-2]
    assert s[5] == g((INIT_BALANCE - balance) / INIT_BALANCE * 100)
    assert float(s[5]) > 0


NO_TRADE = """
import datetime as dt, os, sys
from lumora2 import BacktestFinished, LumApi, LumBacktest, LumSim
api = LumApi(LumSim(float(sys.argv[1])), auth=os.environ["LUMORA2_DEMO_AUTH"],
             backtest=LumBacktest(dt.date(2021, 11, 1), dt.date(2021, 11, 2)))
account = api.get_account()
print("START", repr(account.balance), repr(account.available), repr(account.pre_balance))
try:
    while True:
        api.wait_update()
except BacktestFinished:
    print("END", repr(account.balance))
"""


# Funds that no transfer from the default 10,000,000 reaches exactly (10,000,000 - 9,998,765.44 is
# 1234.5600000005215), and some that one would.
@pytest.mark.parametrize("funds", ["1234.56", "0.1", "12345678.91", "123456789.12", "10000000.0"])
def test_the_funds_are_kept_as_given_and_a_backtest_without_trades_yields_nothing(
        lum_user, tmp_path, funds):
    out = run_backtest(["-c", NO_TRADE, funds], lum_user, tmp_path)
    s = SUMMARY.match(out[-2])
    assert s, out[-2]
    assert (s[3], s[4], s[5]) == ("0", "0", "0")  # yield, annual yield, drawdown
    days = [m for m in map(DAY.match, out) if m]
    assert [d[1] for d in days] == ["2021-11-01", "2021-11-02"]
    assert all(d[2] == f"{float(funds):.6f}" for d in days)
    assert [line for line in out if line.startswith("START")] == [f"START {funds} {funds} {funds}"]
    assert out[-1] == f"END {funds}"


ENDS = """
import datetime as dt, os, sys
from lumora2 import BacktestFinished, LumApi, LumBacktest
start, end = [dt.{kind}.fromisoformat(a) for a in sys.argv[1:3]]
api = LumApi(auth=os.environ["LUMORA2_DEMO_AUTH"], backtest=LumBacktest(start, end))
quote = api.get_quote("SHFE.cu2104")
account, position = api.get_account(), api.get_position("SHFE.cu2104")
order = None
try:
    while True:
        api.wait_update()
        if order is None and quote.datetime >= sys.argv[3]:
            order = api.insert_order("SHFE.cu2104", "BUY", "OPEN", 1, quote.ask_price1)
except BacktestFinished:
    p = position
    print("POSITION", p.pos_long_today, p.pos_long_his, p.float_profit, p.position_profit,
          p.margin)
    a = account
    print("ACCOUNT", " ".join(f"{{v:.6f}}" for v in (
        a.balance, a.available, a.float_profit, a.position_profit, a.close_profit,
        a.market_value, a.margin, a.commission, a.risk_ratio)))
"""


@pytest.mark.parametrize("kind, start, end, order_at, date", [
    # Ends in the night session of trading day 03-03, before its settlement price is known.
    ("datetime", "2021-03-02T21:00", "2021-03-02T23:00", "2021-03-02 21:30", "2021-03-03"),
    # Ends in the afternoon, before the day settles at 16:00.
    ("datetime", "2021-03-02T09:00", "2021-03-02T14:00", "2021-03-02 09:30", "2021-03-02"),
    # Whole trading days settle as before.
    ("date", "2021-03-02", "2021-03-02", "2021-03-02 09:30", "2021-03-02"),
])
def test_the_last_day_line_is_the_account_the_script_reads(lum_user, tmp_path, kind, start,
                                                            end, order_at, date):
    out = run_backtest(["-c", ENDS.format(kind=kind), start, end, order_at], lum_user, tmp_path)
    days = [m for m in map(DAY.match, out) if m]
    assert days and days[-1][1] == date, out
    account = [float(v) for v in out[-1].removeprefix("ACCOUNT ").split()]
    last = [float(v) for v in days[-1].groups()[1:]]
    assert last == account
    # The one position reads as of the same day: its lots bought that day, its profits and
    # margin the line's (a settled day's lots are not yet yesterday's).
    today, his, *figures = out[-2].removeprefix("POSITION ").split()
    assert (int(today), int(his)) == (1, 0), out[-2]
    assert [float(v) for v in figures] == pytest.approx([account[2], account[3], account[6]])
    assert account[3] != 0  # what the fixture is for
    s = SUMMARY.match(out[-3])
    assert s, out[-3]
    assert s[3] == g((account[0] / INIT_BALANCE - 1) * 100)


SETTLED = """
import datetime as dt, os, sys
from lumora2 import BacktestFinished, LumApi, LumBacktest
end = dt.date(2021, 11, 16) if sys.argv[1] == "date" else dt.datetime.fromisoformat(sys.argv[1])
api = LumApi(auth=os.environ["LUMORA2_DEMO_AUTH"], backtest=LumBacktest(dt.date(2021, 11, 15), end))
quote = api.get_quote("CFFEX.T2112")
account = api.get_account()
order = None
try:
    while True:
        api.wait_update()
        if order is None and quote.datetime >= "2021-11-15 10:00":
            order = api.insert_order("CFFEX.T2112", "BUY", "OPEN", 10, quote.ask_price1)
except BacktestFinished:
    print("ACCOUNT", f"{account.balance:.6f}", quote.last_price, quote.settlement)
"""


def test_a_window_ending_after_a_settlement_has_the_settled_days_and_account(lum_user, tmp_path):
    # CFFEX.T2112's day ends at 15:15 and settles at 16:00 at another price than its last one.
    # Ends at the settlement, between it and the next session, or as a whole date: the same
    # day lines and statistics, and the account the script reads is the last line's.
    reports = {}
    for end in ("date", "2021-11-16T16:00", "2021-11-16T17:00", "2021-11-16T20:59"):
        out = run_backtest(["-c", SETTLED, end], lum_user, tmp_path)
        account, last, settlement = out[-1].removeprefix("ACCOUNT ").split()
        assert float(last) != float(settlement)  # what the fixture is for
        days = [m for m in map(DAY.match, out) if m]
        assert days and days[-1][1] == "2021-11-16", (end, out)
        assert account == days[-1][2], end
        reports[end] = out[out.index(" INFO - 模拟交易成交记录"):-1]
    assert all(report == reports["date"] for report in reports.values()), reports


NIGHT_ENDS = """
import datetime as dt, os, sys
from lumora2 import BacktestFinished, LumApi, LumBacktest
end = dt.date(2021, 11, 16) if sys.argv[1] == "date" else dt.datetime.fromisoformat(sys.argv[1])
api = LumApi(auth=os.environ["LUMORA2_DEMO_AUTH"], backtest=LumBacktest(dt.date(2021, 11, 16), end))
quote = api.get_quote("SHFE.cu2112")
account = api.get_account()
bought = sold = None
try:
    while True:
        api.wait_update()
        if bought is None and quote.datetime >= "2021-11-16 09:30":
            bought = api.insert_order("SHFE.cu2112", "BUY", "OPEN", 10, quote.ask_price1)
        if sold is None and quote.datetime >= "2021-11-16 14:00":
            sold = api.insert_order("SHFE.cu2112", "SELL", "CLOSETODAY", 4, quote.bid_price1)
except BacktestFinished:
    a = account
    print("ACCOUNT", " ".join(f"{{v:.6f}}" for v in (
        a.balance, a.available, a.float_profit, a.position_profit, a.close_profit,
        a.market_value, a.margin, a.commission, a.risk_ratio)))
"""


def test_an_end_at_or_after_the_settlement_has_the_settled_day_and_account(lum_user, tmp_path):
    # Copper trades again at 21:00: an end there applies nothing of that instant, as an end a
    # second before; after the end every field of the account is the last day line's, its close
    # profit and commission included.
    reports = {}
    for end in ("date", "2021-11-16T16:00", "2021-11-16T20:59:59", "2021-11-16T21:00"):
        out = run_backtest(["-c", NIGHT_ENDS.format(), end], lum_user, tmp_path)
        days = [m for m in map(DAY.match, out) if m]
        assert [d[1] for d in days] == ["2021-11-16"], (end, out)
        account = [float(v) for v in out[-1].removeprefix("ACCOUNT ").split()]
        assert account == [float(v) for v in days[-1].groups()[1:]], end
        assert account[4] != 0 and account[7] != 0  # what the fixture is for
        reports[end] = out[out.index(" INFO - 模拟交易成交记录"):-1]
    assert all(report == reports["date"] for report in reports.values()), reports


STARTS = """
import datetime as dt, os, sys
from lumora2 import BacktestFinished, LumApi, LumBacktest
start, symbol = dt.datetime.fromisoformat(sys.argv[1]), sys.argv[2]
api = LumApi(auth=os.environ["LUMORA2_DEMO_AUTH"], backtest=LumBacktest(start, dt.date(2021, 12, 8)))
quote = api.get_quote(symbol)
order = None
try:
    while True:
        api.wait_update()
        if order is None and quote.datetime >= "2021-12-07 09:30":
            order = api.insert_order(symbol, "BUY", "OPEN", 10, quote.ask_price1)
except BacktestFinished:
    pass
"""


@pytest.mark.parametrize("symbol, start, days", [
    # Nothing the script follows trades from its last close (15:00 for soybean meal and copper,
    # 15:15 for bond futures) to the 16:00 settlement: a start in between has the day lines and
    # statistics of a start at the settlement.
    ("DCE.m2201", "2021-12-06T15:00", ["2021-12-07", "2021-12-08"]),
    ("SHFE.cu2201", "2021-12-06T15:05", ["2021-12-07", "2021-12-08"]),
    ("DCE.m2201", "2021-12-06T15:30", ["2021-12-07", "2021-12-08"]),
    ("DCE.m2201", "2021-12-06T15:59:59.999999", ["2021-12-07", "2021-12-08"]),
    # After the closing quote, stamped 14:59:59.5, nothing trades that day either.
    ("DCE.m2201", "2021-12-06T14:59:59.7", ["2021-12-07", "2021-12-08"]),
    ("CFFEX.T2203", "2021-12-06T15:15", ["2021-12-07", "2021-12-08"]),
    # Before the close, Monday still trades: its day counts.
    ("DCE.m2201", "2021-12-06T14:59:59", ["2021-12-06", "2021-12-07", "2021-12-08"]),
    ("CFFEX.T2203", "2021-12-06T15:14:59", ["2021-12-06", "2021-12-07", "2021-12-08"]),
])
def test_a_window_starting_after_the_close_has_the_days_of_one_starting_at_the_settlement(
        lum_user, tmp_path, symbol, start, days):
    def report(start):
        out = run_backtest(["-c", STARTS, start, symbol], lum_user, tmp_path)
        return out[out.index(" INFO - 模拟交易成交记录"):]

    at_settlement, got = report("2021-12-06T16:00"), report(start)
    assert [m[1] for m in map(DAY.match, got) if m] == days
    if days[0] == "2021-12-07":
        assert got == at_settlement
    else:
        # The same trades, Monday's unchanged balance counted as a day of its own.
        assert got[-1] != at_settlement[-1]
        assert [line for line in got if "2021-12-06," not in line] == at_settlement[:-1] + got[-1:]


HELD_BACK = """
import datetime as dt, os
from lumora2 import BacktestFinished, LumApi, LumBacktest
S = "DCE.m2205"
api = LumApi(auth=os.environ["LUMORA2_DEMO_AUTH"],
             backtest=LumBacktest(dt.date(2021, 12, 9), dt.date(2021, 12, 10)))
quote, position = api.get_quote(S), api.get_position(S)
orders = []
try:
    while True:
        api.wait_update()
        if len(orders) == 5 or orders and orders[-1].status == "ALIVE" or \
                quote.ask_price1 != quote.ask_price1:
            continue
        if not orders:
            orders.append(api.insert_order(S, "BUY", "OPEN", 4, quote.ask_price1))
        elif len(orders) == 1 and quote.datetime >= "2021-12-09 21:00":
            orders.append(api.insert_order(S, "BUY", "OPEN", 2, quote.ask_price1))
        elif len(orders) == 2:
            # Rests: it holds back yesterday's lots, which the next close cannot take.
            orders.append(api.insert_order(S, "SELL", "CLOSE", 3, quote.upper_limit))
            orders.append(api.insert_order(S, "SELL", "CLOSE", 3, quote.lower_limit))
        elif len(orders) == 4:
            print("LEFT", position.pos_long_his, position.pos_long_today, position.open_price_long)
            orders.append(orders[-1])
except BacktestFinished:
    pass
"""


def test_the_report_pairs_a_close_with_the_lots_the_account_closed(lum_user, tmp_path):
    # A resting close holds back yesterday's lots, so a later close takes today's while
    # yesterday's are still held: the report pairs it as the account closed it.
    out = run_backtest(["-c", HELD_BACK], lum_user, tmp_path)
    trade = re.compile(r" INFO - 时间: .*, 合约: DCE\.m2205, 开平:(\w+), 方向:(\w+), 手数:(\d+), "
                       r"价格:([-\d.e+]+),")
    trades = [(m[1], m[2], int(m[3]), float(m[4])) for m in map(trade.match, out) if m]
    (_, _, first_volume, first), (_, _, second_volume, second), close = trades
    assert (first_volume, second_volume, close[:3]) == (4, 2, ("CLOSE", "SELL", 3))
    # The account took one of yesterday's lots and both of today's.
    left = next(line for line in out if line.startswith("LEFT ")).split()
    assert (int(left[1]), int(left[2]), float(left[3])) == (3, 0, first)
    closed = [(1, first), (2, second)]
    wins = [(n, (close[3] - price) * n * 10) for n, price in closed if close[3] >= price]
    losses = [(n, (close[3] - price) * n * 10) for n, price in closed if close[3] < price]
    # The fixture is one where the oldest opens would pair otherwise.
    assert wins and losses
    won, lost = sum(n for n, _ in wins), sum(n for n, _ in losses)
    ratio = abs((sum(v for _, v in wins) / won) / (sum(v for _, v in losses) / lost))
    s = SUMMARY.match(out[-1])
    assert s, out[-1]
    assert (s[1], s[2]) == (g(won / (won + lost) * 100), g(ratio))


REACHED = BOUND_SOURCE + """
import datetime as dt, os, sys
from lumora2 import BacktestFinished, LumApi, LumBacktest

start, end, symbol, buy_at, sell_at = sys.argv[1:6]
api = LumApi(auth=os.environ["LUMORA2_DEMO_AUTH"], backtest=LumBacktest(bound(start), bound(end)))
quote = api.get_quote(symbol) if symbol else None
orders = []
try:
    while True:
        api.wait_update()
        for at, direction, offset in ((buy_at, "BUY", "OPEN"), (sell_at, "SELL", "CLOSE")):
            if quote is not None and len(orders) < 2 and at and quote.datetime >= at and \\
                    (direction == "BUY") == (not orders):
                price = quote.ask_price1 if direction == "BUY" else quote.bid_price1
                orders.append(api.insert_order(symbol, direction, offset, 1, price))
except BacktestFinished:
    pass
"""


@pytest.mark.parametrize("tz", ["Asia/Shanghai", "UTC"])
@pytest.mark.parametrize("start, end, symbol, buy_at, sell_at, days", [
    # A datetime end inside a trading day: the day it reaches has its line, quiet or not.
    ("2021-11-04T14:00", "2021-11-05T10:00", "DCE.m2201", "", "", ["2021-11-04", "2021-11-05"]),
    ("2021-11-04T14:00", "2021-11-05T10:00", "DCE.m2201", "2021-11-04 14:00",
     "2021-11-04 14:30", ["2021-11-04", "2021-11-05"]),
    ("2021-11-04T09:00", "2021-11-04T10:00", "DCE.m2201", "", "", ["2021-11-04"]),
    # The same days as dates.
    ("2021-11-04", "2021-11-05", "DCE.m2201", "2021-11-04 14:00", "2021-11-04 14:30",
     ["2021-11-04", "2021-11-05"]),
    # Nothing subscribed: a start after every product's close has no line for its day, also
    # when the first step is Monday's settlement; before the close its day counts.
    ("2021-12-03T15:30", "2021-12-06", "", "", "", ["2021-12-06"]),
    ("2021-12-03T15:30", "2021-12-06T10:00", "", "", "", ["2021-12-06"]),
    ("2021-12-03T14:00", "2021-12-06", "", "", "", ["2021-12-03", "2021-12-06"]),
])
def test_every_trading_day_the_window_reaches_has_its_day_line(lum_user, tmp_path, tz, start,
                                                                end, symbol, buy_at, sell_at,
                                                                days):
    out = run_backtest(["-c", REACHED, start, end, symbol, buy_at, sell_at], lum_user, tmp_path,
                       tz=tz)
    lines = [m for m in map(DAY.match, out) if m]
    assert [d[1] for d in lines] == days, out
    # The statistics count every line.
    balances = [float(d[2]) for d in lines]
    s = SUMMARY.match(out[-1])
    assert s, out[-1]
    assert s[3] == g((balances[-1] / INIT_BALANCE - 1) * 100)
    assert s[4] == g(((balances[-1] / INIT_BALANCE) ** (250 / len(balances)) - 1) * 100)
    yields = [b / p - 1 for p, b in zip([INIT_BALANCE] + balances, balances)]
    mean = sum(yields) / len(yields)
    sd = math.sqrt(sum((y - mean) ** 2 for y in yields) / (len(yields) - 1)) if yields[1:] else 0
    sharpe = math.sqrt(250) * (mean - 0.0001) / sd if sd else 0
    assert float(s[6]) == pytest.approx(sharpe, rel=1e-4)
    if buy_at:
        assert balances[-1] != INIT_BALANCE and sd  # what the fixture is for
