"""Wrong arguments give errors that say what is wrong: the argument, the type
it takes, the value as given (a NUL byte shown, not cutting the text) and the
setting by name. The docstring tells what web_gui=True serves."""
import datetime as dt

import pytest

import lumora2
from lumora2 import LumApi, LumBacktest

ACCOUNT_KINDS = "None, LumSim, LumPaper, LumPaperStock, LumAccount, LumCtp 或 LumRohon"


def china_text(local):
    """A naive local datetime as the library writes it: China time, microseconds."""
    china = dt.timezone(dt.timedelta(hours=8))
    return local.astimezone(china).strftime("%Y-%m-%d %H:%M:%S.%f")


class Context:
    def __init__(self, auth, monkeypatch):
        self.auth, self.monkeypatch, self.apis = auth, monkeypatch, []

    def api(self):
        api = LumApi(auth=self.auth, disable_print=True)
        self.apis.append(api)
        return api

    def with_setting(self, name, value):
        self.monkeypatch.setenv(name, value)
        return self.api()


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
     RuntimeError, f"回测结束时间 {china_text(dt.datetime(2021, 3, 1, 9, 30, 0, 5))} 早于开始时间 "
     f"{china_text(dt.datetime(2021, 3, 5, 9, 0))} (北京时间)"),
    # Dates are whole trading days: Friday's opens on Thursday 16:00 China time.
    ("reversed trading days", lambda c: LumBacktest(dt.date(2021, 3, 5), dt.date(2021, 3, 1)),
     RuntimeError, "回测结束时间 2021-03-01 16:00:00.000000 早于开始时间 2021-03-04 16:00:00.000000 "
     "(北京时间)"),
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
     "参数 start_dt 的类型必须为 datetime.date, datetime.datetime 或 datetime.time, "
     "而不是 NoneType."),
    ("backtest end as a text", lambda c: LumBacktest(dt.date(2021, 1, 4), "2021-01-05"),
     TypeError, "参数 end_dt 的类型必须为 datetime.date, datetime.datetime 或 datetime.time, "
     "而不是 str."),
] + [
    (f"tick setting {value!r}", lambda c, value=value: c.with_setting("LUMORA2_SIM_TICK_MS", value),
     RuntimeError, f"设置 LUMORA2_SIM_TICK_MS 的值 \"{value}\" 无效, 须为能整除 60000 的正整数 (毫秒).")
    for value in ("0", "-500", "abc", "7", "99999999999999999999")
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


def test_web_gui_docstring_names_the_address_it_serves():
    doc = LumApi.__init__.__doc__
    assert "web_gui=True 会在 http://127.0.0.1:9001 生成网页" in doc and "随机端口" not in doc
