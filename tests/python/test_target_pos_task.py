"""TargetPosTask: agents shared by key, targets reached live and in a backtest, errors,
price functions; and the module-import classes ta, lumdatetime, tafunc."""

import datetime as dt

import pytest

import lumora2
from lumora2 import BacktestFinished, LumApi, LumBacktest, TargetPosTask
from live_helpers import wait_until


def net(api, symbol):
    return api.get_position(symbol).pos


def traded_volume(api, symbol):
    return sum(t.volume for t in api.get_trade().values() if t.instrument_id in symbol)


def test_targets_are_reached_closing_today_on_shfe(api, symbol):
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


def test_a_later_callable_for_an_active_key_is_not_used(api, symbol):
    calls = []
    TargetPosTask(api, symbol)
    task = TargetPosTask(api, symbol, price=lambda d: calls.append(d) or 1.0)
    task.set_target_volume(1)
    assert wait_until(api, lambda: net(api, symbol) == 1)
    assert calls == []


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


def test_a_price_function_returning_a_text_fails_the_step(api, symbol):
    TargetPosTask(api, symbol, price=lambda d: "71400").set_target_volume(1)
    with pytest.raises(RuntimeError, match="Unable to cast"):
        wait_until(api, lambda: False, steps=20)


def test_a_price_function_error_passes_from_the_step(api, symbol):
    def price(direction):
        raise KeyError("no price")

    TargetPosTask(api, symbol, price=price).set_target_volume(1)
    with pytest.raises(KeyError, match="no price"):
        wait_until(api, lambda: False, steps=20)


@pytest.mark.parametrize("args, kwargs, error, text", [
    (("SHFE.cu1"), {}, ValueError, "合约代码 SHFE.cu1 不存在, 请检查合约代码是否填写正确."),
    ((None,), {"trading_unit": 3}, ValueError, "本地模拟账户 LumSim 暂不支持交易单元功能."),
    ((None,), {"trading_unit": 100}, ValueError,
     "交易单元指定错误, 交易单元仅支持 1 - 99 中的数字类型."),
    ((None,), {"trading_unit": 1.0}, TypeError, None),
    ((None,), {"offset_priority": 1}, TypeError, None),
])
def test_construction_errors(api, symbol, args, kwargs, error, text):
    args = (args,) if isinstance(args, str) else args
    args = tuple(symbol if a is None else a for a in args)
    with pytest.raises(error) as raised:
        TargetPosTask(api, *args, **kwargs)
    if text is not None:
        assert str(raised.value) == text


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
    assert "trading_unit: int = 0)" in doc or "SupportsInt" in doc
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


def test_a_failing_agent_fails_the_update_step_with_its_text(api, symbol):
    TargetPosTask(api, symbol, price="BAD")
    with pytest.raises(RuntimeError, match="目标持仓 task 的下单价格 BAD 错误"):
        api.wait_update()
