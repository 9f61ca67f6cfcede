import datetime as dt

import pytest

import lumora2
from lumora2 import BacktestFinished, LumApi, LumBacktest


def test_backtest_finished_is_a_plain_exception():
    assert issubclass(BacktestFinished, Exception)
    assert BacktestFinished.__module__ == "lumora2"
    assert lumora2.BacktestFinished is BacktestFinished


def test_lumbacktest_signature_and_docstring():
    doc = LumBacktest.__init__.__doc__
    assert doc.splitlines()[0] == (
        "__init__(self: lumora2.LumBacktest, start_dt: datetime.datetime, "
        "end_dt: datetime.datetime) -> None")
    assert ("\n \n      律摩2 回测类\n\n      将该类传入 LumApi 的构造函数, 则策略就会进入回测模式。\n\n"
                        "      Args:\n\n"
                        "        start_dt (datetime): 回测起始时间, 如果类型为 date 则指的是交易日, "
                        "如果为 datetime 则指的是具体时间点\n"
                        "        end_dt (datetime):   回测结束时间, 如果类型为 date 则指的是交易日, "
                        "如果为 datetime 则指的是具体时间点\n\n     ") in doc


@pytest.mark.parametrize("start, end", [
    (dt.date(2021, 1, 4), dt.date(2021, 1, 5)),
    (dt.datetime(2021, 1, 4, 9, 0, 0, 500000), dt.datetime(2021, 1, 4, 15, 0)),
    (dt.datetime(2021, 1, 4, tzinfo=dt.timezone.utc), dt.date(2021, 1, 5)),
    (dt.time(9, 30), dt.time(15, 0)),
])
def test_takes_dates_datetimes_and_times(start, end):
    assert isinstance(LumBacktest(start, end), LumBacktest)


@pytest.mark.parametrize("start, end", [
    ("2021-01-04", "2021-01-05"),
    (20210104, 20210105),
    (dt.date(2021, 1, 4), None),
])
def test_other_arguments_are_a_type_error(start, end):
    with pytest.raises(TypeError):
        LumBacktest(start, end)


def run_to_the_end(api, limit=1_000_000):
    for steps in range(limit):
        api.wait_update()
    raise AssertionError(f"no end after {limit} steps")


def test_two_day_backtest_ends_with_backtest_finished(lum_user, capsys):
    api = LumApi(auth=lum_user, backtest=LumBacktest(dt.date(2021, 1, 4), dt.date(2021, 1, 5)))
    # The deadline is not looked at in backtest.
    assert api.wait_update(1.0) is True
    with pytest.raises(BacktestFinished) as finished:
        run_to_the_end(api)
    assert str(finished.value) == "回测结束!"
    # Closed by the end of the backtest.
    with pytest.raises(RuntimeError, match="LumApi 实例已关闭"):
        api.wait_update()
    api.close()
    out = capsys.readouterr().out
    assert "通知: 与交易服务器的网络连接已建立." in out


def test_except_exception_catches_the_end(lum_user):
    api = LumApi(auth=lum_user, disable_print=True,
                 backtest=LumBacktest(dt.date(2021, 1, 4), dt.date(2021, 1, 4)))
    try:
        run_to_the_end(api)
    except Exception as e:  # noqa: BLE001 - what a script writes
        assert type(e) is BacktestFinished
