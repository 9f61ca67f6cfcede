"""Wrong arguments give errors that say what is wrong: the argument, the type
it takes, the value as given (a NUL byte shown, not cutting the text) and the
setting by name. The docstring tells what web_gui=True serves."""
import datetime as dt
import json
import math

import pandas as pd
import pytest

import lumora2
from china_time import CHINA
from lumora2 import LumApi, LumBacktest

ACCOUNT_KINDS = "None, LumSim, LumPaper, LumPaperStock, LumAccount, LumCtp 或 LumRohon"


def shown(local):
    """A naive datetime (read in the machine's zone) as a refused window shows it: as given,
    with China time beside it unless the machine's zone is China time."""
    china = local.astimezone(CHINA).strftime("%Y-%m-%d %H:%M:%S.%f")
    if local.astimezone().utcoffset() == dt.timedelta(hours=8):
        return china
    return f"{local:%Y-%m-%d %H:%M:%S.%f} (本机时区, 即北京时间 {china})"


def local(text):
    """The naive datetime in the machine's zone of a China-time "YYYY-MM-DD HH:MM"."""
    return dt.datetime.fromisoformat(text).replace(tzinfo=CHINA).astimezone().replace(tzinfo=None)


# The first and last datetimes in the machine's zone that nanoseconds since 1970 hold:
# whole seconds from -9223372036, and 9223372036.854775 seconds.
FIRST_INSTANT = dt.datetime.fromtimestamp(-9223372036)
LAST_INSTANT = dt.datetime.fromtimestamp(9223372036) + dt.timedelta(microseconds=854775)
MICROSECOND = dt.timedelta(microseconds=1)


class Context:
    def __init__(self, auth, monkeypatch):
        self.auth, self.monkeypatch, self.apis = auth, monkeypatch, []

    def api(self):
        api = LumApi(auth=self.auth, disable_print=True)
        self.apis.append(api)
        return api

    def with_setting(self, name, value, account=None):
        self.monkeypatch.setenv(name, value)
        return self.api() if account is None else LumApi(account, auth=self.auth)


CASES = [
    ("account as a text", lambda c: LumApi("LumSim", auth=c.auth), TypeError,
     f"参数 account 的类型必须为 {ACCOUNT_KINDS}, 而不是 str."),
    ("account as a number", lambda c: LumApi(42, auth=c.auth), TypeError,
     f"参数 account 的类型必须为 {ACCOUNT_KINDS}, 而不是 int."),
    ("order id as a number", lambda c: c.api().cancel_order(123), TypeError,
     "参数 order_or_order_id 的类型必须为 Order 或 str, 而不是 int."),
    ("has_night as a text", lambda c: c.api().query_quotes(has_night="yes"), TypeError,
     "参数 has_night 的类型必须为 bool 或 None, 而不是 str."),
    ("expired as a list", lambda c: c.api().query_quotes(expired=[]), TypeError,
     "参数 expired 的类型必须为 bool 或 None, 而不是 list."),
    ("has_night of continuous quotes", lambda c: c.api().query_cont_quotes(has_night="no"),
     TypeError, "参数 has_night 的类型必须为 bool 或 None, 而不是 str."),
    ("has_A as a text", lambda c: c.api().query_options("SHFE.cu2104", has_A="x"), TypeError,
     "参数 has_A 的类型必须为 bool 或 None, 而不是 str."),
    ("NUL in a direction",
     lambda c: c.api().insert_order("SHFE.cu2104", "BUY\0X", "OPEN", 1, limit_price=1.0),
     RuntimeError, "下单方向 BUY\\x00X 错误, 请检查 direction 参数是否填写正确."),
    ("NUL in an offset",
     lambda c: c.api().insert_order("SHFE.cu2104", "BUY", "\0OPEN", 1, limit_price=1.0),
     RuntimeError, "开平标志 \\x00OPEN 错误, 请检查 offset 是否填写正确."),
    ("NUL in a symbol", lambda c: c.api().get_quote("SHFE.cu\x002104 tail"), RuntimeError,
     "合约代码 SHFE.cu\\x002104 tail 不存在, 请检查合约代码是否填写正确."),
    ("reversed backtest range",
     lambda c: LumBacktest(dt.datetime(2021, 3, 5, 9, 0), dt.datetime(2021, 3, 1, 9, 30, 0, 5)),
     RuntimeError, f"回测结束时间 {shown(dt.datetime(2021, 3, 1, 9, 30, 0, 5))} 早于开始时间 "
     f"{shown(dt.datetime(2021, 3, 5, 9, 0))} (北京时间)"),
    # Dates are whole trading days: Friday's opens on Thursday 16:00 China time, Monday's on
    # Friday's. The text shows the dates as given and the instants they stand for.
    ("reversed trading days", lambda c: LumBacktest(dt.date(2021, 3, 5), dt.date(2021, 3, 1)),
     RuntimeError, "回测结束时间 2021-03-01 (交易日, 止于 2021-03-01 16:00:00.000000) 早于开始时间 "
     "2021-03-05 (交易日, 始于 2021-03-04 16:00:00.000000) (北京时间)"),
    ("end day before a Monday start", lambda c: LumBacktest(dt.date(2021, 3, 1), dt.date(2021, 1, 4)),
     RuntimeError, "回测结束时间 2021-01-04 (交易日, 止于 2021-01-04 16:00:00.000000) 早于开始时间 "
     "2021-03-01 (交易日, 始于 2021-02-26 16:00:00.000000) (北京时间)"),
    ("end day before a start instant",
     lambda c: LumBacktest(dt.datetime(2021, 3, 5, 9, 0), dt.date(2021, 3, 1)), RuntimeError,
     "回测结束时间 2021-03-01 (交易日, 止于 2021-03-01 16:00:00.000000) 早于开始时间 "
     f"{shown(dt.datetime(2021, 3, 5, 9, 0))} (北京时间)"),
    # Windows that hold no trading time: Monday's trading day opens on Friday at 16:00, where
    # Friday's ends, so the two days swapped meet at one instant; a weekend stands for no day.
    ("adjacent trading days swapped", lambda c: LumBacktest(dt.date(2021, 11, 8), dt.date(2021, 11, 5)),
     RuntimeError, "回测结束时间 2021-11-05 (交易日, 止于 2021-11-05 16:00:00.000000) 早于开始时间 "
     "2021-11-08 (交易日, 始于 2021-11-05 16:00:00.000000) (北京时间)"),
    ("a weekend alone", lambda c: LumBacktest(dt.date(2021, 11, 6), dt.date(2021, 11, 7)),
     RuntimeError, "回测时间 2021-11-06 (非交易日, 下一交易日始于 2021-11-05 16:00:00.000000) 至 2021-11-07 "
     "(非交易日, 上一交易日止于 2021-11-05 16:00:00.000000) 内没有交易时段 (北京时间)"),
    # Nothing trades from China time's 16:00 settlement to 20:00: the bounds shown as given.
    ("settlement to evening",
     lambda c: LumBacktest(local("2021-11-08 16:00"), local("2021-11-08 20:00")), RuntimeError,
     f"回测时间 {shown(local('2021-11-08 16:00'))} 至 {shown(local('2021-11-08 20:00'))} "
     "内没有交易时段 (北京时间)"),
    # A wrong type names the argument and the type it takes, not pybind11's signatures.
    ("volume as a float", lambda c: c.api().insert_order("SHFE.cu2104", "BUY", "OPEN", 1.5),
     TypeError, "参数 volume 的类型必须为 int (32 位整数), 而不是 float."),
    ("volume past 32 bits",
     lambda c: c.api().insert_order("SHFE.cu2104", "BUY", "OPEN", 2**31, limit_price=1.0),
     TypeError, "参数 volume 的类型必须为 int (32 位整数), 2147483648 超出其范围 "
     "(-2147483648 到 2147483647)."),
    ("trading_unit as None", lambda c: c.api().get_account(None), TypeError,
     "参数 trading_unit 的类型必须为 int (32 位整数), 而不是 NoneType."),
    ("trading_unit of a keyed order as a float", lambda c: c.api().get_order("1", 1.5),
     TypeError, "参数 trading_unit 的类型必须为 int (32 位整数), 而不是 float."),
    ("trading_unit of the order map as a float", lambda c: c.api().get_order(1.5), TypeError,
     "参数 trading_unit 的类型必须为 int (32 位整数), 而不是 float."),
    ("symbol as a number", lambda c: c.api().get_quote(2104), TypeError,
     "参数 symbol 的类型必须为 str, 而不是 int."),
    ("duration_seconds as a float", lambda c: c.api().get_kline_serial("SHFE.cu2104", 60.0),
     TypeError, "参数 duration_seconds 的类型必须为 int (32 位整数), 而不是 float."),
    ("data_length as a text", lambda c: c.api().get_tick_serial("SHFE.cu2104", "200"),
     TypeError, "参数 data_length 的类型必须为 int (32 位整数), 而不是 str."),
    ("deadline as a text", lambda c: c.api().wait_update("soon"), TypeError,
     "参数 deadline 的类型必须为 float, 而不是 str."),
    ("exercise_year as a text",
     lambda c: c.api().query_options("SHFE.cu2104", exercise_year="2021"), TypeError,
     "参数 exercise_year 的类型必须为 int (32 位整数), 而不是 str."),
    ("disable_print as a text", lambda c: LumApi(auth=c.auth, disable_print="yes"), TypeError,
     "参数 disable_print 的类型必须为 bool, 而不是 str."),
    ("backtest as a text", lambda c: LumApi(auth=c.auth, backtest="2021-01-04"), TypeError,
     "参数 backtest 的类型必须为 LumBacktest 或 None, 而不是 str."),
    ("backtest start as None", lambda c: LumBacktest(None, dt.date(2021, 1, 5)), TypeError,
     "参数 start_dt 的类型必须为 datetime.date 或 datetime.datetime, 而不是 NoneType."),
    ("backtest end as a text", lambda c: LumBacktest(dt.date(2021, 1, 4), "2021-01-05"),
     TypeError, "参数 end_dt 的类型必须为 datetime.date 或 datetime.datetime, 而不是 str."),
] + [
    # Dates past what nanoseconds since 1970 hold would wrap around; NaT and a time of day name
    # no day at all.
    (f"backtest {which} {value}", lambda c, which=which, value=value: LumBacktest(
        *((value, dt.date(2021, 3, 1)) if which == "start_dt" else (dt.date(2021, 3, 1), value))),
     TypeError, f"参数 {which} {shown}, 应为 1677-09-22 到 2262-04-11 之间的日期或时间.")
    for which, value, shown in [
        ("end_dt", dt.date(3000, 1, 1), "为 3000-01-01, 超出可表示的范围"),
        ("end_dt", dt.date(2263, 1, 1), "为 2263-01-01, 超出可表示的范围"),
        ("end_dt", LAST_INSTANT + MICROSECOND, f"为 {LAST_INSTANT + MICROSECOND}, 超出可表示的范围"),
        ("start_dt", FIRST_INSTANT - MICROSECOND,
         f"为 {FIRST_INSTANT - MICROSECOND}, 超出可表示的范围"),
        ("start_dt", dt.date(1600, 1, 1), "为 1600-01-01, 超出可表示的范围"),
        ("start_dt", dt.date(1, 1, 1), "为 0001-01-01, 超出可表示的范围"),
        ("start_dt", pd.NaT, "为 NaT"),
        ("end_dt", pd.NaT, "为 NaT"),
        ("start_dt", dt.time(9, 0), "为一天中的时刻 09:00:00, 没有日期"),
    ]
] + [
    # A starting balance that is not a non-negative finite number, shown as given.
    (f"initial balance {value!r}", lambda c, value=value: lumora2.LumSim(value), ValueError,
     f"初始资金 init_balance 必须为非负的有限数值, 而不是 {value!r}.")
    for value in (-1.0, -1e9, math.nan, math.inf, -math.inf)
] + [
    (f"tick setting {value!r}", lambda c, value=value: c.with_setting("LUMORA2_SIM_TICK_MS", value),
     RuntimeError, f"设置 LUMORA2_SIM_TICK_MS 的值 \"{value}\" 无效, 须为能整除 60000 的正整数 (毫秒).")
    for value in ("0", "-500", "abc", "7", "99999999999999999999")
] + [
    # An on/off setting takes 1 or 0 only: "true" would otherwise mean off without a word.
    (f"sessions setting {value!r}",
     lambda c, value=value: c.with_setting("LUMORA2_SIM_SESSIONS", value), RuntimeError,
     f"设置 LUMORA2_SIM_SESSIONS 的值 \"{value}\" 无效, 须为 1 (开) 或 0 (关).")
    for value in ("true", "yes", "on", "2", " 1", "1\n")
] + [
    # Likewise the live counters' switch, read when a counter account logs in.
    (f"counters setting {value!r}",
     lambda c, value=value: c.with_setting("LUMORA2_SIM_COUNTERS", value, lumora2.LumAccount(
         "B1", "8001", "pw", _td_url="tcp://127.0.0.1:1")), RuntimeError,
     f"用户登录失败, 设置 LUMORA2_SIM_COUNTERS 的值 \"{value}\" 无效, 须为 1 (开) 或 0 (关).")
    for value in ("true", "2")
]


@pytest.mark.parametrize("call, error, text", [c[1:] for c in CASES], ids=[c[0] for c in CASES])
def test_wrong_arguments_say_what_is_wrong(call, error, text, lum_user, monkeypatch):
    context = Context(lum_user, monkeypatch)
    try:
        with pytest.raises(error) as raised:
            call(context)
        assert str(raised.value) == text
    finally:
        for api in context.apis:
            api.close()


def test_backtest_bounds_reach_the_first_and_last_instants_in_the_machines_zone():
    # One microsecond further out is refused (above).
    assert LumBacktest(dt.date(2262, 4, 1), LAST_INSTANT)
    assert LumBacktest(FIRST_INSTANT, dt.date(1677, 10, 1))


# A bound in the hour a zone skips when its clocks go forward: mktime reads it as the hour after,
# and the text shows it as given, beside the China time it was read as.
@pytest.mark.parametrize("tz, start, end, china_start, china_end", [
    ("America/New_York", "2021-03-14 02:30", "2021-03-14 02:40", "15:30", "15:40"),
    ("Europe/London", "2021-03-28 01:30", "2021-03-28 01:40", "09:30", "09:40"),
])
def test_a_bound_in_a_skipped_hour_is_shown_as_given(run_python, tz, start, end, china_start,
                                                      china_end):
    done = run_python(f"""
        import datetime as dt
        from lumora2 import LumBacktest
        try:
            LumBacktest(dt.datetime.fromisoformat("{start}"), dt.datetime.fromisoformat("{end}"))
        except RuntimeError as e:
            print(e)
    """, TZ=tz)
    assert done.returncode == 0, done.stderr
    day = start[:10]
    assert done.stdout.splitlines()[-1] == (
        f"回测时间 {start}:00.000000 (本机时区, 即北京时间 {day} {china_start}:00.000000) 至 "
        f"{end}:00.000000 (本机时区, 即北京时间 {day} {china_end}:00.000000) 内没有交易时段 (北京时间)")


def test_none_account_is_the_default_lumsim(lum_user):
    for api in (LumApi(None, auth=lum_user, disable_print=True),
                LumApi(account=None, auth=lum_user, disable_print=True)):
        try:
            assert api.get_account().balance == 10000000.0
            # The local simulation: trading units are refused as for LumSim.
            with pytest.raises(ValueError, match="LumSim"):
                api.get_position(trading_unit=3)
        finally:
            api.close()


UNKNOWN = "合约代码 {} 不存在, 请检查合约代码是否填写正确."
UNIT_RANGE = "交易单元指定错误, 交易单元仅支持 1 - 99 中的数字类型."
TASK_PRICE = "参数 price 的类型必须为 str (ACTIVE 或 PASSIVE) 或返回价格的函数, 而不是 {}."
DEADLINE = "参数 deadline 必须为有限的秒数 (自 1970-01-01 起的时间戳), 而不是 {}."

# Calls refused before anything is sent, on the default LumSim account; S is the main SHFE
# copper contract, P a price inside its limits. (call, error, text; None: any text.)
REFUSED_CALLS = [
    ("get_quote('')", lambda a, S, P: a.get_quote(""), RuntimeError, UNKNOWN.format("")),
    ("unknown quote", lambda a, S, P: a.get_quote("SHFE.nope"), RuntimeError,
     UNKNOWN.format("SHFE.nope")),
    ("NUL in a symbol", lambda a, S, P: a.get_quote("SHFE.cu\x002104 tail"), RuntimeError,
     UNKNOWN.format("SHFE.cu\\x002104 tail")),
    ("direction buy", lambda a, S, P: a.insert_order(S, "buy", "OPEN", 1, P), RuntimeError,
     "下单方向 buy 错误, 请检查 direction 参数是否填写正确."),
    ("NUL in a direction", lambda a, S, P: a.insert_order(S, "BUY\0X", "OPEN", 1, P),
     RuntimeError, "下单方向 BUY\\x00X 错误, 请检查 direction 参数是否填写正确."),
    ("offset open", lambda a, S, P: a.insert_order(S, "BUY", "open", 1, P), RuntimeError,
     "开平标志 open 错误, 请检查 offset 是否填写正确."),
    ("volume 0", lambda a, S, P: a.insert_order(S, "BUY", "OPEN", 0, P), RuntimeError,
     "下单数量 0 错误, 请检查 volume 是否填写正确."),
    ("volume -3", lambda a, S, P: a.insert_order(S, "SELL", "OPEN", -3, P), RuntimeError,
     "下单数量 -3 错误, 请检查 volume 是否填写正确."),
    ("NaN price", lambda a, S, P: a.insert_order(S, "BUY", "OPEN", 1, float("nan")),
     RuntimeError, "合约价格非法, 请检查价格是否填写正确."),
    ("price as a text", lambda a, S, P: a.insert_order(S, "BUY", "OPEN", 1, "abc"),
     RuntimeError, "合约价格非法, 请检查价格是否填写正确."),
    ("order unit 100", lambda a, S, P: a.insert_order(S, "BUY", "OPEN", 1, P, trading_unit=100),
     ValueError, UNIT_RANGE),
    ("order unit on LumSim", lambda a, S, P: a.insert_order(S, "BUY", "OPEN", 1, P,
                                                            trading_unit=3),
     ValueError, "本地模拟账户 LumSim 暂不支持交易单元功能."),
    ("market order on SHFE", lambda a, S, P: a.insert_order(S, "BUY", "OPEN", 1), RuntimeError,
     "{S} 不支持市价单, 请使用 limit_price 参数指定价格."),
    ("order on an unknown symbol", lambda a, S, P: a.insert_order("SHFE.nope", "BUY", "OPEN", 1,
                                                                  1.0),
     RuntimeError, UNKNOWN.format("SHFE.nope")),
    ("cancel None", lambda a, S, P: a.cancel_order(), ValueError,
     "撤单失败, 委托或委托单号不能为空."),
    ("cancel a number", lambda a, S, P: a.cancel_order(123), TypeError,
     "参数 order_or_order_id 的类型必须为 Order 或 str, 而不是 int."),
    ("K-line period 0", lambda a, S, P: a.get_kline_serial(S, 0), RuntimeError,
     "K 线数据周期 0 错误, 请检查参数是否填写正确."),
    ("K-line period 90000", lambda a, S, P: a.get_kline_serial(S, 90000), RuntimeError,
     "K 线数据周期 90000 错误, 请检查参数是否填写正确."),
    ("K-line length 0", lambda a, S, P: a.get_kline_serial(S, 60, 0), RuntimeError,
     "K 线数据序列长度错误, 请检查参数是否填写正确."),
    ("K-lines of an unknown symbol", lambda a, S, P: a.get_kline_serial("SHFE.nope", 60),
     RuntimeError, UNKNOWN.format("SHFE.nope")),
    ("K-line length 8965", lambda a, S, P: a.get_kline_serial(S, 60, 8965), RuntimeError,
     "K 线数据序列长度 data_length=8965 超过每个序列最大支持的 8964 个数据, 请检查参数是否填写正确."),
    ("tick length 10**8", lambda a, S, P: a.get_tick_serial(S, 10**8), RuntimeError, None),
    ("tick length 0", lambda a, S, P: a.get_tick_serial(S, 0), RuntimeError,
     "Tick 数据序列长度 0 错误, 请检查序列长度是否填写正确."),
    ("ticks of ''", lambda a, S, P: a.get_tick_serial(""), RuntimeError, UNKNOWN.format("")),
    ("get_account(200)", lambda a, S, P: a.get_account(200), ValueError, UNIT_RANGE),
    ("get_account(-1)", lambda a, S, P: a.get_account(-1), ValueError, UNIT_RANGE),
    ("get_account(3) on LumSim", lambda a, S, P: a.get_account(3), ValueError,
     "本地模拟账户 LumSim 暂不支持交易单元功能."),
    ("orders of unit 200", lambda a, S, P: a.get_order(trading_unit=200), ValueError,
     UNIT_RANGE),
    ("trades of unit 200", lambda a, S, P: a.get_trade(trading_unit=200), ValueError,
     UNIT_RANGE),
    ("position of unit 200", lambda a, S, P: a.get_position(S, 200), ValueError, UNIT_RANGE),
    ("delete unit 200", lambda a, S, P: a._delete_trading_unit(200), ValueError, UNIT_RANGE),
    ("delete unit 'x'", lambda a, S, P: a._delete_trading_unit("x"), TypeError,
     "参数 trading_unit 的类型必须为 int 或 \"ALL\", 而不是 str."),
    ("instrument class", lambda a, S, P: a.query_quotes(ins_class="BOND"), ValueError,
     "合约类型 BOND 错误, 请检查 ins_class 参数是否填写正确."),
    ("option class", lambda a, S, P: a.query_options(S, option_class="X"), ValueError,
     "期权类型 X 错误, 请检查 option_class 参数是否填写正确."),
    ("has_night as a text", lambda a, S, P: a.query_quotes(has_night="yes"), TypeError,
     "参数 has_night 的类型必须为 bool 或 None, 而不是 str."),
    ("task on an unknown symbol", lambda a, S, P: lumora2.TargetPosTask(a, "SHFE.nope"),
     ValueError, UNKNOWN.format("SHFE.nope")),
    ("task price BEST", lambda a, S, P: lumora2.TargetPosTask(a, S, price="BEST"), ValueError,
     "目标持仓 task 的下单价格 BEST 错误, 只能是 ACTIVE 或 PASSIVE."),
    ("task unit 100", lambda a, S, P: lumora2.TargetPosTask(a, S, trading_unit=100), ValueError,
     UNIT_RANGE),
    # A price that is neither a text nor a function: no task is made, so the later steps run
    # and a task on S may still be made.
    ("task price 5", lambda a, S, P: lumora2.TargetPosTask(a, S, price=5), TypeError,
     TASK_PRICE.format("int")),
    ("task price 1.5", lambda a, S, P: lumora2.TargetPosTask(a, S, 1.5), TypeError,
     TASK_PRICE.format("float")),
    ("task price None", lambda a, S, P: lumora2.TargetPosTask(a, S, price=None), TypeError,
     TASK_PRICE.format("NoneType")),
    ("task price bytes", lambda a, S, P: lumora2.TargetPosTask(a, S, price=b"ACTIVE"), TypeError,
     TASK_PRICE.format("bytes")),
    # A bool is not a number of lots, nor a deadline a NaN, nor has_night a number.
    ("volume True", lambda a, S, P: a.insert_order(S, "BUY", "OPEN", True, P), TypeError,
     "参数 volume 的类型必须为 int (32 位整数), 而不是 bool."),
    ("volume False", lambda a, S, P: a.insert_order(S, "BUY", "OPEN", volume=False,
                                                    limit_price=P),
     TypeError, "参数 volume 的类型必须为 int (32 位整数), 而不是 bool."),
    ("wait_update(nan)", lambda a, S, P: a.wait_update(math.nan), ValueError, DEADLINE.format("nan")),
    ("wait_update(inf)", lambda a, S, P: a.wait_update(deadline=math.inf), ValueError,
     DEADLINE.format("inf")),
    ("wait_update(-inf)", lambda a, S, P: a.wait_update(-math.inf), ValueError,
     DEADLINE.format("-inf")),
    ("has_night 2", lambda a, S, P: a.query_cont_quotes(has_night=2), TypeError,
     "参数 has_night 的类型必须为 bool 或 None, 而不是 int."),
    ("has_night 0 of quotes", lambda a, S, P: a.query_quotes(has_night=0), TypeError,
     "参数 has_night 的类型必须为 bool 或 None, 而不是 int."),
    ("expired 1.0 of options", lambda a, S, P: a.query_options(S, expired=1.0), TypeError,
     "参数 expired 的类型必须为 bool 或 None, 而不是 float."),
    ("market maker on an unknown symbol",
     lambda a, S, P: lumora2.LumMarketMaker(a, "SHFE.nope"), RuntimeError,
     UNKNOWN.format("SHFE.nope")),
    ("market maker key", lambda a, S, P: lumora2.LumMarketMaker(a, S).set_market_maker(bogus=3),
     TypeError, None),
]


def test_refused_arguments_leave_the_api_open(quick_steps, api):
    """Each refused call raises its own error; the same API then serves a real call."""
    S = api.query_cont_quotes(exchange_id="SHFE", product_id="cu")[0]
    quote = api.get_quote(S)
    P = quote.lower_limit  # rests in the book, never fills
    failures = []
    for name, call, error, text in REFUSED_CALLS:
        try:
            call(api, S, P)
            failures.append(f"{name}: nothing raised")
        except error as raised:
            if text is not None and str(raised) != text.format(S=S):
                failures.append(f"{name}: {raised!r}")
        except Exception as raised:  # noqa: BLE001 (reported below)
            failures.append(f"{name}: {raised!r}")
        try:
            # A successful call of each kind on the same API.
            api.wait_update()
            assert api.get_quote(S) is quote
            assert api.get_account().balance > 0
        except Exception as raised:  # noqa: BLE001
            failures.append(f"{name}: closed the API ({raised!r})")
            break
    assert failures == []
    order = api.insert_order(S, "BUY", "OPEN", 1, P)
    assert order.status == "ALIVE" and order.volume_orign == 1
    assert len(api.get_kline_serial(S, 60, 5)) == 5


# The stock rows of the table, refused on a LumPaperStock account (its insert_order takes no
# offset). Each runs in a script of its own process: the stock account renames LumApi's
# futures methods for the process. (name, call on `a` with S a stock and P a price inside its
# limits, error, text)
STOCK_REFUSED_CALLS = [
    ("volume 0", "a.insert_order(S, 'BUY', 0, P)", "RuntimeError",
     "下单股数 0 错误, 请检查 volume 是否填写正确."),
    ("volume -100", "a.insert_order(S, 'SELL', -100, P)", "RuntimeError",
     "下单股数 -100 错误, 请检查 volume 是否填写正确."),
    ("direction buy", "a.insert_order(S, 'buy', 100, P)", "RuntimeError",
     "下单方向 buy 错误, 请检查 direction 参数是否填写正确."),
    ("NaN price", "a.insert_order(S, 'BUY', 100, float('nan'))", "RuntimeError",
     "委托价格非法, 请检查价格是否填写正确."),
    ("price as a text", "a.insert_order(S, 'BUY', 100, 'abc')", "RuntimeError",
     "委托价格非法, 请检查价格是否填写正确."),
    ("order on an unknown symbol", "a.insert_order('SSE.nope', 'BUY', 100, 1.0)", "RuntimeError",
     UNKNOWN.format("SSE.nope")),
    ("unknown quote", "a.get_quote('SSE.nope')", "RuntimeError", UNKNOWN.format("SSE.nope")),
    ("cancel None", "a.cancel_order()", "ValueError", "撤单失败, 委托或委托单号不能为空."),
    ("cancel a number", "a.cancel_order(123)", "TypeError",
     "参数 order_or_order_id 的类型必须为 SecuritiesOrder 或 str, 而不是 int."),
]

STOCK_SCRIPT = """
    import json
    import lumora2

    # 10:00 China time on a trading day: the stock market is open.
    a = lumora2.LumApi(lumora2.LumPaperStock(), auth={auth!r}, disable_print=True,
                       _mock_date_time=1609725600 * 10**9)
    S = "SSE.600000"
    quote = a.get_quote(S)
    P = quote.lower_limit  # rests in the book, never fills
    failures = []
    for name, call, error, text in {rows!r}:
        try:
            eval(call)
            failures.append(name + ": nothing raised")
        except Exception as raised:  # noqa: BLE001 (reported below)
            if type(raised).__name__ != error or str(raised) != text:
                failures.append(name + ": " + repr(raised))
        try:
            # A successful call of each kind on the same API.
            a.wait_update()
            assert a.get_quote(S) is quote
            assert a.get_account().available > 0
        except Exception as raised:  # noqa: BLE001
            failures.append(name + ": closed the API (" + repr(raised) + ")")
            break
    try:
        order = a.insert_order(S, "BUY", 100, P)
        print(json.dumps([failures, order.status, order.volume_orign]))
    except Exception as raised:  # noqa: BLE001
        print(json.dumps([failures, repr(raised)]))
"""


def test_refused_stock_arguments_leave_the_api_open(lum_user, run_python):
    result = run_python(STOCK_SCRIPT.format(auth=lum_user, rows=STOCK_REFUSED_CALLS))
    assert result.returncode == 0, result.stderr
    assert json.loads(result.stdout.splitlines()[-1]) == [[], "ALIVE", 100]


def test_web_gui_docstring_names_the_address_it_serves():
    doc = LumApi.__init__.__doc__
    assert "web_gui=True 会在 http://127.0.0.1:9001 生成网页" in doc and "随机端口" not in doc


# Keyword names UTF-8 cannot encode (as os.fsdecode makes of undecodable bytes). pybind11 aborted
# the process on some, so they run in a script of their own process.
KEYWORD_NAMES_SCRIPT = """
    import json
    import lumora2

    api = lumora2.LumApi(auth={auth!r}, disable_print=True)
    S = api.query_cont_quotes(exchange_id="SHFE", product_id="cu")[0]
    calls = {{
        "get_quote": lambda: api.get_quote(S, **{{"\\udc00": 1}}),
        "LumSim": lambda: lumora2.LumSim(**{{"\\udc00": 1}}),
        "Orders.keys": lambda: lumora2.Orders().keys(**{{"a\\udc00": 1}}),
        "LumBacktest": lambda: lumora2.LumBacktest(**{{"\\udcff": 1}}),
        "on another object": lambda: lumora2.LumApi.get_quote(5, **{{"\\ud800": 1}}),
        # An unknown name is shown as values are, cut.
        "long unknown": lambda: lumora2.LumSim(**{{"x" * 100_000: 1}}),
    }}
    seen = {{}}
    for name, call in calls.items():
        try:
            call()
            seen[name] = "nothing raised"
        except Exception as raised:  # noqa: BLE001 (compared below)
            seen[name] = [type(raised).__name__, str(raised)]
    api.wait_update()
    print(json.dumps(seen))
"""


def test_a_keyword_name_utf8_cannot_encode_is_one_type_error(lum_user, run_python):
    result = run_python(KEYWORD_NAMES_SCRIPT.format(auth=lum_user))
    assert result.returncode == 0, result.stderr[-500:]
    seen = json.loads(result.stdout.splitlines()[-1])

    def refusal(at, char):
        return ["TypeError", f"参数名 不是有效的文本: 第 {at} 个字符 '\\{char}' 无法编码为 UTF-8."]

    assert seen == {"get_quote": refusal(1, "udc00"), "LumSim": refusal(1, "udc00"),
                    "Orders.keys": refusal(2, "udc00"), "LumBacktest": refusal(1, "udcff"),
                    "on another object": refusal(1, "ud800"),
                    "long unknown": ["TypeError", f"LumSim() 的参数不符: 传入 ({'x' * 40}...=1), "
                                     "应为 LumSim(init_balance: float = 10000000.0, "
                                     "account_id: str = '')."]}
