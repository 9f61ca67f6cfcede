"""TargetPosTask: agents shared by key, targets reached live and in a backtest, errors,
price functions; and the module-import classes ta, lumdatetime, tafunc."""

import collections
import datetime as dt
import json
import math
import os
import subprocess
import sys

import numpy as np
import pytest

import lumora2
from lumora2 import (BacktestFinished, LumApi, LumBacktest, LumMarketMaker, LumSim,
                     TargetPosTask)
from china_time import BOUND_SOURCE, china_ns
from live_helpers import wait_until

# Live steps every 20 ms: these tests wait for steps, not for time.
pytestmark = pytest.mark.usefixtures("quick_steps")


def net(api, symbol):
    return api.get_position(symbol).pos


def traded_volume(api, symbol):
    return sum(t.volume for t in api.get_trade().values() if t.instrument_id in symbol)


@pytest.mark.parametrize("exchange, product", [("SHFE", "cu"), ("INE", "sc")])
def test_targets_are_reached_closing_today_on_shfe_and_ine(api, exchange, product):
    # Both exchanges close today's lots only with CLOSETODAY.
    symbol = api.query_cont_quotes(exchange_id=exchange, product_id=product)[0]
    task = TargetPosTask(api, symbol)
    for target in (2, 0, -1):
        task.set_target_volume(target)
        assert wait_until(api, lambda: net(api, symbol) == target, steps=100), target
    offsets = {o.offset for o in api.get_order().values()}
    assert "CLOSETODAY" in offsets and "CLOSE" not in offsets


def test_targets_are_reached_in_a_backtest(lum_user):
    api = LumApi(auth=lum_user, disable_print=True,
                 backtest=LumBacktest(dt.date(2021, 1, 4), dt.date(2021, 1, 5)))
    try:
        symbol = "SHFE.cu2103"
        task = TargetPosTask(api, symbol)
        for target in (2, 0, -1):
            task.set_target_volume(target)
            assert wait_until(api, lambda: net(api, symbol) == target, steps=200), target
    except BacktestFinished:
        pytest.fail("the backtest ended before the targets were reached")
    finally:
        api.close()


def backtest_api(lum_user, balance):
    return LumApi(LumSim(balance), auth=lum_user, disable_print=True,
                  backtest=LumBacktest(dt.date(2021, 1, 4), dt.date(2021, 1, 6)))


def test_a_target_beyond_the_largest_order_is_reached_in_parts(lum_user):
    # Copper takes at most 500 lots in one limit order.
    api = backtest_api(lum_user, 1e8)
    try:
        symbol = "SHFE.cu2103"
        task = TargetPosTask(api, symbol)
        orders = []
        for target in (501, -501):
            seen = set(api.get_order())
            task.set_target_volume(target)
            assert wait_until(api, lambda: net(api, symbol) == target, steps=200), target
            orders.append(sorted((o.direction, o.offset, o.volume_orign)
                                 for k, o in api.get_order().items() if k not in seen))
        assert orders == [
            [("BUY", "OPEN", 1), ("BUY", "OPEN", 500)],
            [("SELL", "CLOSETODAY", 1), ("SELL", "CLOSETODAY", 500), ("SELL", "OPEN", 1),
             ("SELL", "OPEN", 500)],
        ]
    except BacktestFinished:
        pytest.fail("the backtest ended before the targets were reached")
    finally:
        api.close()


def test_a_step_sends_at_most_100_orders_and_the_rest_once_they_have_ended(lum_user):
    # Copper takes at most 500 lots in one order. The orders rest at the day's far limit until
    # the price function moves them through the book, so those of the first step stay alive.
    api = backtest_api(lum_user, 1e11)
    try:
        symbol = "SHFE.cu2103"
        quote = api.get_quote(symbol)
        through = {"now": True}

        def price(direction):
            buy = direction == "BUY"
            return quote.upper_limit if buy == through["now"] else quote.lower_limit

        task = TargetPosTask(api, symbol, price=price, offset_priority="今开")
        task.set_target_volume(250)
        assert wait_until(api, lambda: net(api, symbol) == 250)

        def alive():
            return sorted(((o.direction, o.offset, o.volume_orign)
                           for o in api.get_order().values() if o.status == "ALIVE"))

        # One stage closes today's 250 lots in one order and opens the rest: the close counts
        # among the 100 orders, 99 open 500 lots each; the last 251 lots wait.
        through["now"] = False
        task.set_target_volume(-50_001)
        for _ in range(10):
            api.wait_update()
        assert alive() == [("SELL", "CLOSETODAY", 250)] + [("SELL", "OPEN", 500)] * 99
        through["now"] = True
        assert wait_until(api, lambda: net(api, symbol) == -50_001, steps=1000)
        assert alive() == []
    except BacktestFinished:
        pytest.fail("the backtest ended before the targets were reached")
    finally:
        api.close()


def test_a_refusal_names_its_task_which_waits_for_its_target_to_be_set_again(lum_user):
    # 1,000,000 of funds: 400 lots of copper are refused, 1 lot of gold is not.
    api = backtest_api(lum_user, 1e6)
    try:
        cu, au = "SHFE.cu2103", "SHFE.au2106"
        copper, gold = TargetPosTask(api, cu), TargetPosTask(api, au)
        copper.set_target_volume(400)
        refused = "目标持仓 task SHFE.cu2103 (交易单元 0, 目标 400): 可用资金不足"

        def refusal():
            with pytest.raises(RuntimeError) as raised:
                wait_until(api, lambda: False, steps=20)
            return str(raised.value)

        assert refusal() == refused
        # Not sent again: the steps go on, and the other task trades.
        gold.set_target_volume(1)
        assert wait_until(api, lambda: net(api, au) == 1, steps=50)
        for _ in range(50):
            api.wait_update()
        # Set again, the same target is tried again; a smaller one is reached.
        copper.set_target_volume(400)
        assert refusal() == refused
        copper.set_target_volume(2)
        assert wait_until(api, lambda: net(api, cu) == 2, steps=50)
    except BacktestFinished:
        pytest.fail("the backtest ended before the targets were reached")
    finally:
        api.close()


def test_tasks_of_one_key_share_one_agent(api, symbol):
    first = TargetPosTask(api, symbol)
    second = TargetPosTask(api, symbol, price="ACTIVE", offset_priority="今昨,开",
                           trading_unit=0)
    first.set_target_volume(3)
    second.set_target_volume(1)  # the one agent now aims at 1
    assert wait_until(api, lambda: net(api, symbol) == 1)
    for _ in range(5):
        api.wait_update()
    assert net(api, symbol) == 1 and traded_volume(api, symbol) == 1


class Price:
    """A price function at the book's far side, shown by its name."""

    def __init__(self, quote, name):
        self.quote, self.name = quote, name

    def __call__(self, direction):
        return self.quote.ask_price1 if direction == "BUY" else self.quote.bid_price1

    def __repr__(self):
        return f"<Price {self.name}>"


SAME = None


@pytest.mark.parametrize("first, second, setting", [
    ({}, {}, SAME),
    ({}, {"price": "ACTIVE", "offset_priority": "今昨,开", "trading_unit": 0}, SAME),
    ({"offset_priority": "开"}, {"price": "ACTIVE", "offset_priority": "开"}, SAME),
    ({"price": "f"}, {"price": "f"}, SAME),
    ({}, {"offset_priority": "开"}, "offset_priority 为 今昨,开 的目标持仓 task, 不能再创建 "
     "offset_priority 为 开 的 task"),
    ({}, {"price": "PASSIVE"}, "price 为 ACTIVE 的目标持仓 task, 不能再创建 price 为 PASSIVE 的 task"),
    # A price function is a setting of its own, even beside the default "ACTIVE".
    ({}, {"price": "f"}, "price 为 ACTIVE 的目标持仓 task, 不能再创建 price 为 价格函数 <Price f>"),
    ({"price": "f"}, {}, "price 为 价格函数 <Price f> 的目标持仓 task, 不能再创建 price 为 ACTIVE"),
    ({"price": "f"}, {"price": "g"}, "不能再创建 price 为 价格函数 <Price g> 的 task"),
    ({"price": "f"}, {"price": "f", "offset_priority": "昨今,开"}, "offset_priority 为 今昨,开"),
])
def test_one_task_per_symbol_and_unit_with_one_set_of_settings(api, symbol, first, second,
                                                               setting):
    quote = api.get_quote(symbol)
    functions = {name: Price(quote, name) for name in ("f", "g")}

    def made_with(kwargs):
        price = kwargs.get("price")
        if price in functions:
            kwargs = dict(kwargs, price=functions[price])
        return TargetPosTask(api, symbol, **kwargs)

    made = made_with(first)
    if setting is SAME:
        again = made_with(second)
        made.set_target_volume(2)
        again.set_target_volume(1)  # the one agent now aims at 1
        assert wait_until(api, lambda: net(api, symbol) == 1)
        return
    with pytest.raises(ValueError) as raised:
        made_with(second)
    text = str(raised.value)
    assert text.startswith(f"合约 {symbol} 交易单元 0 已有 ") and setting in text, text
    assert text.endswith("同一合约和交易单元的目标持仓 task 设置必须相同.")
    # The refused task never trades: only the first one's target is followed.
    made.set_target_volume(1)
    assert wait_until(api, lambda: net(api, symbol) == 1)
    for _ in range(5):
        api.wait_update()
    assert net(api, symbol) == 1 and traded_volume(api, symbol) == 1


def no_price_yet(direction):
    return math.nan


class Prices:
    def far(self, direction):
        return math.nan

    @staticmethod
    def near(direction):
        return math.nan


class NoRepr:
    def __call__(self, direction):
        return math.nan


# Functions and methods by their qualified names (a lambda at a module's top level: <lambda>),
# an object called as one without a repr of its own by its class.
@pytest.mark.parametrize("second, shown", [
    (lambda d: math.nan, "<lambda>"), (Prices().far, "Prices.far"), (Prices.near, "Prices.near"),
    (NoRepr(), "NoRepr 对象"),
])
def test_a_second_tasks_price_function_is_named_by_its_qualified_name(api, symbol, second, shown):
    TargetPosTask(api, symbol, price=no_price_yet)
    with pytest.raises(ValueError) as raised:
        TargetPosTask(api, symbol, price=second)
    # Never the address the function happens to have.
    assert str(raised.value) == (
        f"合约 {symbol} 交易单元 0 已有 price 为 价格函数 no_price_yet 的目标持仓 task, 不能再创建 "
        f"price 为 价格函数 {shown} 的 task: 同一合约和交易单元的目标持仓 task 设置必须相同.")


def test_tasks_with_different_settings_no_longer_trade_against_each_other(api, symbol):
    TargetPosTask(api, symbol).set_target_volume(3)
    with pytest.raises(ValueError, match="offset_priority"):
        TargetPosTask(api, symbol, offset_priority="开").set_target_volume(-2)
    assert wait_until(api, lambda: net(api, symbol) == 3)
    # Another symbol is another position: its own settings.
    au = api.query_cont_quotes(exchange_id="SHFE", product_id="au")[0]
    TargetPosTask(api, au, offset_priority="开")


def test_a_price_function_is_called_with_the_direction(api, symbol):
    quote = api.get_quote(symbol)
    calls = []

    def price(direction):
        calls.append(direction)
        # An int is taken as a number.
        return int(quote.ask_price1 if direction == "BUY" else quote.bid_price1)

    task = TargetPosTask(api, symbol, price=price)
    task.set_target_volume(1)
    assert wait_until(api, lambda: net(api, symbol) == 1)
    task.set_target_volume(0)
    assert wait_until(api, lambda: net(api, symbol) == 0)
    assert set(calls) == {"BUY", "SELL"}


# True is no price, as insert_order refuses it.
@pytest.mark.parametrize("returned, type_name", [
    ("71400", "str"), (None, "NoneType"), ([1.0], "list"), (True, "bool"),
    # Numbers that are no price: complex ones (numpy's would give its real part with a warning
    # only), and arrays of one value or more, which no float() takes.
    (71400 + 1j, "complex"), (np.complex128(71400 + 1j), "numpy.complex128"),
    (np.array([71400.0]), "numpy.ndarray"), (np.array([1.0, 2.0]), "numpy.ndarray"),
    # Nor is an array of truth values, which float() reads as 1.0.
    (np.array(True), "numpy.ndarray"),
])
def test_a_price_function_must_return_a_number(api, symbol, returned, type_name):
    TargetPosTask(api, symbol, price=lambda d: returned).set_target_volume(1)
    with pytest.raises(TypeError) as raised:
        wait_until(api, lambda: False, steps=20)
    assert str(raised.value) == (f"目标持仓 task {symbol} (交易单元 0, 目标 1): "
                                 f"价格函数必须返回数字 (int 或 float), 而不是 {type_name}.")
    assert len(api.get_order()) == 0


@pytest.mark.parametrize("returned, shown", [(math.inf, "inf"), (-math.inf, "-inf"), (0, "0"),
                                             (-1.0, "-1")])
def test_a_price_function_must_return_a_usable_price(api, symbol, returned, shown):
    TargetPosTask(api, symbol, price=lambda d: returned).set_target_volume(1)
    with pytest.raises(RuntimeError) as raised:
        wait_until(api, lambda: False, steps=20)
    assert str(raised.value) == \
        f"目标持仓 task {symbol} (交易单元 0, 目标 1): 价格函数返回了无效价格 {shown}"
    assert len(api.get_order()) == 0  # no order was sent at that price


def test_a_price_functions_nan_waits_and_later_tasks_trade(api, symbol):
    # The sugar task steps first (its key sorts first): its NaN is no price
    # this step, not a failure that would keep the copper task from trading.
    sugar = api.query_cont_quotes(exchange_id="CZCE", product_id="SR")[0]
    TargetPosTask(api, sugar, price=lambda d: math.nan).set_target_volume(1)
    TargetPosTask(api, symbol).set_target_volume(2)
    assert wait_until(api, lambda: net(api, symbol) == 2)
    assert [o for o in api.get_order().values() if o.instrument_id in sugar] == []


def test_wait_update_inside_a_price_function_is_refused_and_the_step_goes_on(lum_user,
                                                                             run_python):
    # In a child: the step inside the step used to crash the interpreter.
    done = run_python(f"""
        import time
        from lumora2 import LumApi, TargetPosTask
        api = LumApi(auth={lum_user!r}, disable_print=True)
        s = api.query_cont_quotes(exchange_id="SHFE", product_id="cu")[0]
        q = api.get_quote(s)
        errors = []

        def price(d):
            try:
                api.wait_update(deadline=time.time() + 0.05)
            except RuntimeError as e:
                errors.append(str(e))
            return q.ask_price1 if d == "BUY" else q.bid_price1

        TargetPosTask(api, s, price=price).set_target_volume(1)
        for _ in range(300):
            api.wait_update(deadline=time.time() + 0.1)
            if api.get_position(s).pos == 1:
                break
        for _ in range(5):
            api.wait_update(deadline=time.time() + 0.1)
        print(len(errors) > 0, sorted(set(errors)))
        print(api.get_position(s).pos,
              sorted({{(o.direction, o.offset, o.volume_orign) for o in api.get_order().values()}}),
              sum(t.volume for t in api.get_trade().values()))
        api.close()
    """)
    assert done.returncode == 0, done.stderr
    assert done.stdout.splitlines()[-2:] == [
        "True ['不能在 wait_update 运行期间再次调用 wait_update (如在目标持仓 task 的价格函数中), "
        "请在其返回后再调用.']",
        "1 [('BUY', 'OPEN', 1)] 1",
    ]


def test_targets_at_the_int_bounds_are_refused_naming_the_task(lum_user):
    # Sent as a bounded number of orders in a step (every one refused for funds), not
    # 4 million orders; the most negative int is a target like any other.
    api = backtest_api(lum_user, 1e7)
    try:
        symbol = "SHFE.cu2103"
        task = TargetPosTask(api, symbol)
        for target in (-2**31, 2**31 - 1):
            task.set_target_volume(target)
            with pytest.raises(RuntimeError) as raised:
                wait_until(api, lambda: False, steps=20)
            assert str(raised.value) == \
                f"目标持仓 task {symbol} (交易单元 0, 目标 {target}): 可用资金不足"
        task.set_target_volume(1)
        assert wait_until(api, lambda: net(api, symbol) == 1)
    except BacktestFinished:
        pytest.fail("the backtest ended before the targets were refused")
    finally:
        api.close()


def test_a_price_function_error_passes_from_the_step(api, symbol):
    def price(direction):
        raise KeyError("no price")

    TargetPosTask(api, symbol, price=price).set_target_volume(1)
    with pytest.raises(KeyError, match="no price") as raised:
        wait_until(api, lambda: False, steps=20)
    # Its traceback names the task whose function it was.
    assert raised.value.__notes__ == [f"目标持仓 task {symbol} (交易单元 0, 目标 1): 价格函数出错"]


def no_price(direction):
    return 1 / 0


# What a faulty price function makes the step raise: the error, and its text after the task's
# name (None: the function's own error, which keeps its text and gets the task as a note).
FAULTY_PRICES = {
    "inf": (lambda d: math.inf, RuntimeError, "价格函数返回了无效价格 inf"),
    "negative": (lambda d: -1, RuntimeError, "价格函数返回了无效价格 -1"),
    "str": (lambda d: "71400", TypeError, "价格函数必须返回数字 (int 或 float), 而不是 str."),
    "None": (lambda d: None, TypeError, "价格函数必须返回数字 (int 或 float), 而不是 NoneType."),
    "raises": (no_price, ZeroDivisionError, None),
    "past float": (lambda d: 10**400, TypeError,
                   "价格函数的返回值无法转换为 float: OverflowError: int too large to convert to float."),
}


def step_raising(api):
    """One update step: (error type, text, notes) of what it raised, or None."""
    try:
        api.wait_update()
    except Exception as e:  # noqa: BLE001 (each step's error is what the test reads)
        return type(e), str(e), tuple(getattr(e, "__notes__", ()))
    return None


@pytest.mark.parametrize("bad_first", [True, False], ids=["faulty first", "faulty last"])
@pytest.mark.parametrize("fault", FAULTY_PRICES)
def test_a_faulty_price_function_fails_its_own_task_and_the_others_trade(api, symbol, fault,
                                                                        bad_first):
    # Agents step in the order of their keys, which begin with the symbol.
    sugar = api.query_cont_quotes(exchange_id="CZCE", product_id="SR")[0]
    bad, good = (sugar, symbol) if bad_first else (symbol, sugar)
    assert (bad < good) == bad_first
    price, error, text = FAULTY_PRICES[fault]
    TargetPosTask(api, bad, price=price).set_target_volume(1)
    TargetPosTask(api, good).set_target_volume(1)
    name = f"目标持仓 task {bad} (交易单元 0, 目标 1)"
    raised = []
    for _ in range(200):
        if net(api, good) == 1 and len(raised) >= 5:
            break
        raised.append(step_raising(api))
    assert net(api, good) == 1
    # Each step raises for the faulty task only, named: it stays faulty.
    faults = {r for r in raised if r is not None}
    if text is None:
        assert faults == {(error, "division by zero", (f"{name}: 价格函数出错",))}
    else:
        assert faults == {(error, f"{name}: {text}", ())}
    assert raised.count(None) <= 1, raised  # the first step may come before its quote
    assert [o for o in api.get_order().values() if o.instrument_id in bad] == []


def test_faults_of_two_tasks_in_one_step_are_raised_in_turn(api, symbol):
    # Each step raises one of them, none is lost, and the third task trades.
    sugar = api.query_cont_quotes(exchange_id="CZCE", product_id="SR")[0]
    gold = api.query_cont_quotes(exchange_id="SHFE", product_id="au")[0]
    TargetPosTask(api, sugar, price=lambda d: math.inf).set_target_volume(1)
    TargetPosTask(api, symbol, price=lambda d: None).set_target_volume(1)
    TargetPosTask(api, gold).set_target_volume(1)
    raised = [step_raising(api) for _ in range(6)]
    assert wait_until(api, lambda: net(api, gold) == 1)
    texts = [r[1] for r in raised if r is not None]
    assert set(texts) == {
        f"目标持仓 task {sugar} (交易单元 0, 目标 1): 价格函数返回了无效价格 inf",
        f"目标持仓 task {symbol} (交易单元 0, 目标 1): 价格函数必须返回数字 (int 或 float), "
        "而不是 NoneType."}
    # In turn: never the same one twice while the other waits.
    assert all(a != b for a, b in zip(texts, texts[1:])), texts


@pytest.mark.parametrize("args, kwargs, error, text", [
    (("SHFE.cu1"), {}, ValueError, "合约代码 SHFE.cu1 不存在, 请检查合约代码是否填写正确."),
    ((None,), {"trading_unit": 3}, ValueError, "本地模拟账户 LumSim 暂不支持交易单元功能."),
    ((None,), {"trading_unit": 100}, ValueError,
     "交易单元指定错误, 交易单元仅支持 1 - 99 中的数字类型."),
    ((None,), {"trading_unit": 1.0}, TypeError, None),
    ((None,), {"offset_priority": 1}, TypeError, None),
    # What no futures account trades is refused when the task is made, not at its first step.
    (("LUM.main@DCE.m"), {}, ValueError,
     "目标持仓 task 的合约 LUM.main@DCE.m 是主连(连续)合约, 不能下单, 请使用具体月份的合约."),
    (("LUM.index@DCE.m"), {}, ValueError, "目标持仓 task 的合约 LUM.index@DCE.m 是指数合约, 不能下单."),
    (("SSE.600030"), {}, ValueError, "目标持仓 task 的合约 SSE.600030 是股票或基金, 期货账户不能交易."),
    (("SSE.510050"), {}, ValueError, "目标持仓 task 的合约 SSE.510050 是股票或基金, 期货账户不能交易."),
])
def test_construction_errors(api, symbol, args, kwargs, error, text):
    args = (args,) if isinstance(args, str) else args
    args = tuple(symbol if a is None else a for a in args)
    with pytest.raises(error) as raised:
        TargetPosTask(api, *args, **kwargs)
    if text is not None:
        assert str(raised.value) == text


STOCK_AGENTS = """
import sys, lumora2
api = lumora2.LumApi(lumora2.LumPaperStock(), auth=sys.argv[1], disable_print=True)
for make in (lambda: lumora2.TargetPosTask(api, "SSE.600030"),
             lambda: lumora2.LumMarketMaker(api, "SSE.600030")):
    try:
        make()
        print("made")
    except ValueError as e:
        print(e)
for _ in range(3):
    api.wait_update()
print(sorted(api.get_order()))
api.close()
"""


def test_agents_are_refused_on_a_stock_account(lum_user, run_python, tmp_path):
    # Both trade futures positions: on a stock account they could send nothing.
    script = tmp_path / "stock_agents.py"
    script.write_text(STOCK_AGENTS)
    run = run_python(f"import runpy, sys; sys.argv = ['x', {lum_user!r}]; "
                     f"runpy.run_path({str(script)!r})")
    assert run.returncode == 0, run.stderr
    assert run.stdout.strip().splitlines()[-3:] == [
        "证券账户 LumPaperStock 不支持目标持仓 task, 请使用期货账户.",
        "证券账户 LumPaperStock 不支持做市商策略, 请使用期货账户.",
        "[]",
    ]


def test_api_must_be_a_lumapi(symbol):
    # The binding library refuses None before the body runs.
    with pytest.raises((TypeError, RuntimeError)):
        TargetPosTask(None, symbol)
    with pytest.raises(TypeError):
        TargetPosTask(1, symbol)


def test_set_target_volume_takes_one_positional_int(api, symbol):
    task = TargetPosTask(api, symbol)
    for bad in ({"volume": 1}, {"args": (1.0,)}):
        with pytest.raises(TypeError):
            task.set_target_volume(*bad.get("args", ()), **{k: v for k, v in bad.items()
                                                            if k != "args"})
    task.set_target_volume(-2)


def test_init_signature_and_docstrings():
    doc = TargetPosTask.__init__.__doc__
    assert "symbol: str, price: object = 'ACTIVE', offset_priority: str = '今昨,开', trading_unit:" \
        in doc
    assert "trading_unit: int = 0)" in doc
    assert "律摩2 目标持仓 task, 该 task 可以将指定合约调整到目标头寸." in doc
    assert "设置目标持仓手数." in TargetPosTask.set_target_volume.__doc__


@pytest.mark.parametrize("name", ["ta", "lumdatetime", "tafunc"])
def test_module_import_classes(name, tmp_path, monkeypatch):
    cls = getattr(lumora2, name)
    with pytest.raises(ModuleNotFoundError):
        cls()
    (tmp_path / (name + ".py")).write_text("")
    monkeypatch.syspath_prepend(str(tmp_path))
    assert type(cls()) is cls


PRICE_TYPE = "参数 price 的类型必须为 str (ACTIVE 或 PASSIVE) 或返回价格的函数, 而不是 {}."


@pytest.mark.parametrize("kwargs, error, text", [
    ({"price": "BEST"}, ValueError, "目标持仓 task 的下单价格 BEST 错误, 只能是 ACTIVE 或 PASSIVE."),
    ({"price": "active"}, ValueError,
     "目标持仓 task 的下单价格 active 错误, 只能是 ACTIVE 或 PASSIVE."),
    ({"offset_priority": "X"}, ValueError, "目标持仓 task 的开平仓顺序 X 错误, 只能由 今 (平今仓)、"
     "昨 (平昨仓)、开 (开仓) 各至多一次和逗号组成, 如 \"今昨,开\"."),
    ({"offset_priority": "今今,开"}, ValueError, "目标持仓 task 的开平仓顺序 今今,开 错误"),
    ({"offset_priority": ""}, ValueError, "目标持仓 task 的开平仓顺序  错误"),
    # Neither a text nor a function: refused before any agent exists.
    ({"price": 5}, TypeError, PRICE_TYPE.format("int")),
    ({"price": 71400.0}, TypeError, PRICE_TYPE.format("float")),
    ({"price": None}, TypeError, PRICE_TYPE.format("NoneType")),
])
def test_unusable_settings_are_refused_at_construction(api, symbol, kwargs, error, text):
    with pytest.raises(error) as raised:
        task = TargetPosTask(api, symbol, **kwargs)
    assert str(raised.value).startswith(text)
    # Nothing was made: the updates go on, and the default task may still be made.
    for _ in range(3):
        api.wait_update()
    task = TargetPosTask(api, symbol)
    task.set_target_volume(1)
    assert wait_until(api, lambda: net(api, symbol) == 1)
    del task
    api.wait_update()


@pytest.mark.parametrize("task_symbol, price, hedge", [
    # An ACTIVE task buys at the ask and sells at the bid, where the maker's quotes rest.
    ("CZCE.TA201", "ACTIVE", None),
    # A PASSIVE one rests at the bid and the ask, where the maker's hedges go.
    ("CZCE.TA205", "PASSIVE", "CZCE.TA205"),
])
def test_a_task_and_a_maker_of_one_account_rest_no_crossing_orders(lum_user, task_symbol, price,
                                                                   hedge):
    # The exchange would match such a pair as a self-trade.
    api = LumApi(LumSim(1e8), auth=lum_user, disable_print=True,
                 backtest=LumBacktest(dt.date(2021, 11, 1), dt.date(2021, 11, 1)))
    maker = LumMarketMaker(api, "CZCE.TA201")
    hedging = {"run_hedge": True, "hedge_instrument_id": hedge} if hedge else {}
    maker.set_market_maker(quote_spread=2, quote_volume=1, time_range=[("000000", "300000")],
                           net_position_limit=1000, close_profit_limit=1e12, **hedging)
    task = TargetPosTask(api, task_symbol, price=price)
    trades = api.get_trade()  # kept up to date, and readable once the backtest has ended
    crossed = []
    steps = 0
    try:
        while steps < 3000:
            if steps % 100 == 0:
                task.set_target_volume(5 if steps // 100 % 2 == 0 else -5)
            api.wait_update()
            steps += 1
            alive = [o for o in api.get_order().values()
                     if o.status == "ALIVE" and o.instrument_id in task_symbol]
            buys = [o.limit_price for o in alive if o.direction == "BUY"]
            sells = [o.limit_price for o in alive if o.direction == "SELL"]
            if buys and sells and max(buys) >= min(sells):
                crossed.append((steps, sorted((o.direction, o.offset, o.limit_price)
                                              for o in alive)))
    except BacktestFinished:
        pass
    finally:
        api.close()
    assert steps > 500
    assert crossed == [], (len(crossed), crossed[:3])
    # Both kept trading there: the task's targets both ways and the maker's orders.
    there = [t for t in trades.values() if t.instrument_id in task_symbol]
    assert {t.direction for t in there} == {"BUY", "SELL"}
    assert len(there) > 20


ALONE_SCRIPT = BOUND_SOURCE + """
import datetime as dt, json, sys
from lumora2 import BacktestFinished, LumApi, LumBacktest, LumSim, TargetPosTask

def run(symbol, start, end, with_quote):
    api = LumApi(LumSim(1e8), auth=sys.argv[1], disable_print=True,
                 backtest=LumBacktest(bound(start), bound(end)))
    if with_quote:
        api.get_quote(symbol)
    task = TargetPosTask(api, symbol)
    task.set_target_volume(1)
    trades = api.get_trade()
    steps = 0
    try:
        while True:
            api.wait_update()
            steps += 1
    except BacktestFinished:
        pass
    return steps, sorted([dt.datetime.fromtimestamp(t.trade_date_time / 1e9, CHINA).isoformat(),
                          t.direction, t.volume] for t in trades.values())

print(json.dumps([[run(*case, False), run(*case, True)] for case in json.loads(sys.argv[2])]))
"""

# symbol, start, end (China time; a date alone is a trading day), the first trade
ALONE_CASES = [
    ("SHFE.cu2105", "2021-03-01", "2021-03-01", "2021-02-26T21:00:00+08:00"),
    ("SHFE.cu2201", "2021-10-29", "2021-11-02", "2021-10-28T21:00:00+08:00"),
    ("DCE.m2201", "2021-11-02T09:00", "2021-11-02T11:00", "2021-11-02T09:00:00+08:00"),
    ("SHFE.cu2201", "2021-11-02T09:30", "2021-11-04", "2021-11-02T09:30:00+08:00"),
    ("DCE.m2201", "2021-11-02T00:00", "2021-11-02T10:00", "2021-11-02T09:00:00+08:00"),
    # Its night session opens the window, not the next day's.
    ("DCE.m2201", "2021-11-01T21:00", "2021-11-03T11:00", "2021-11-01T21:00:00+08:00"),
    # Friday after the close to Monday: Friday's night session and Monday's trade.
    ("DCE.m2201", "2021-11-05T15:30", "2021-11-08T11:00", "2021-11-05T21:00:00+08:00"),
]


@pytest.mark.parametrize("tz", ["Asia/Shanghai", "UTC"])
def test_a_task_alone_trades_from_the_first_step_as_beside_a_quote(lum_user, tz):
    # Its contract is subscribed when the task is made: a backtest with no other subscription
    # steps as one that asked for the quote itself, whatever its bounds.
    cases = [case[:3] for case in ALONE_CASES]
    done = subprocess.run([sys.executable, "-c", ALONE_SCRIPT, lum_user, json.dumps(cases)],
                          env=dict(os.environ, TZ=tz), text=True, capture_output=True,
                          timeout=600)
    assert done.returncode == 0, done.stderr
    for case, (alone, quoted) in zip(ALONE_CASES, json.loads(done.stdout.splitlines()[-1])):
        assert alone[0] > 0 and alone[1], (case, alone)
        assert alone[1][0][0] == case[3], (case, alone)
        assert alone == quoted, case


def china_window(start, end):
    """A backtest of China-time "YYYY-MM-DD HH:MM" bounds, as local datetimes."""
    return LumBacktest(*(dt.datetime.fromtimestamp(china_ns(t) / 1e9) for t in (start, end)))


@pytest.mark.parametrize("symbol, offset_priority", [
    ("DCE.m2201", "今昨"),
    ("DCE.m2201", "今,昨"),
    ("CFFEX.IF2112", "今"),
    ("SHFE.cu2201", "昨今"),
])
def test_a_close_only_task_beside_a_maker_holding_its_lots_never_holds_the_clock(
        lum_user, symbol, offset_priority):
    # The maker's close quote holds the lots the task would close: the task has nothing to
    # send, so it must cancel nothing either, or the two take turns at one instant for ever.
    api = LumApi(LumSim(1e8), auth=lum_user, disable_print=True,
                 backtest=china_window("2021-12-14 09:30", "2021-12-14 11:00"))
    maker = LumMarketMaker(api, symbol)
    maker.set_market_maker(quote_spread=1, quote_volume=2, time_range=[("000000", "300000")],
                           close_profit_limit=1e12)
    task = TargetPosTask(api, symbol, offset_priority=offset_priority)
    quote = api.get_quote(symbol)
    steps_at = collections.Counter()
    steps = 0
    try:
        while steps < 30_000:
            if steps == 100:
                assert api.get_position(symbol).pos != 0  # the maker holds lots
                task.set_target_volume(0)
            api.wait_update()
            steps_at[quote.datetime] += 1
            steps += 1
        pytest.fail(f"the backtest did not end: {steps_at.most_common(2)}")
    except BacktestFinished:
        pass
    assert steps_at.most_common(1)[0][1] <= 20, steps_at.most_common(3)
