"""What a refusal says about the value it refuses: a value of any size is shown by its first
40 characters and "...", a market maker's wrong time_range says what it got and the form it
takes, and is_changing says which frames it can test. After each refusal the API goes on."""

import pytest

import lumora2
from lumora2 import LumApi, LumMarketMaker, TargetPosTask

BIG = "x" * 2**20  # a 1 MB text
CUT = "x" * 40 + "..."
WIDE = "买" * 1000
WIDE_CUT = "买" * 40 + "..."
UNKNOWN = "合约代码 {} 不存在, 请检查合约代码是否填写正确."
ALL_DAY = [("000000", "240000")]


class Starts(str):
    """An expected text of which only the start is fixed."""


class LongRepr:
    def __call__(self, direction):
        return 1.0

    def __repr__(self):
        return BIG


class Context:
    """The open API `a` on its own LumSim `sim`, S a contract it trades, P a price inside its
    limits, a market maker `mm` on S, and `auth` for other APIs."""

    def __init__(self, auth):
        self.auth, self.sim = auth, lumora2.LumSim()
        self.a = LumApi(self.sim, auth=auth, disable_print=True)
        self.S = self.a.query_cont_quotes(exchange_id="SHFE", product_id="cu")[0]
        self.quote = self.a.get_quote(self.S)
        self.P = self.quote.lower_limit  # rests in the book, never fills
        self.mm = LumMarketMaker(self.a, self.S)

    def other_api(self, account):
        LumApi(account, auth=self.auth, disable_print=True).close()


def maker_with(c, **kwargs):
    c.mm.set_market_maker(**dict({"quote_spread": 1, "quote_volume": 1, "time_range": ALL_DAY},
                                 **kwargs))


# (name, call on the context c, error, text): every text a script's value of any size appears in.
LONG_VALUES = [
    ("direction", lambda c: c.a.insert_order(c.S, BIG, "OPEN", 1, c.P), RuntimeError,
     f"下单方向 {CUT} 错误, 请检查 direction 参数是否填写正确."),
    ("wide direction", lambda c: c.a.insert_order(c.S, WIDE, "OPEN", 1, c.P), RuntimeError,
     f"下单方向 {WIDE_CUT} 错误, 请检查 direction 参数是否填写正确."),
    ("offset", lambda c: c.a.insert_order(c.S, "BUY", BIG, 1, c.P), RuntimeError,
     f"开平标志 {CUT} 错误, 请检查 offset 是否填写正确."),
    ("quote", lambda c: c.a.get_quote(BIG), RuntimeError, UNKNOWN.format(CUT)),
    ("wide quote", lambda c: c.a.get_quote(WIDE), RuntimeError, UNKNOWN.format(WIDE_CUT)),
    ("order symbol", lambda c: c.a.insert_order(BIG, "BUY", "OPEN", 1, 1.0), RuntimeError,
     UNKNOWN.format(CUT)),
    ("K-line symbol", lambda c: c.a.get_kline_serial(BIG, 60), RuntimeError, UNKNOWN.format(CUT)),
    ("tick symbol", lambda c: c.a.get_tick_serial(BIG), RuntimeError, UNKNOWN.format(CUT)),
    ("trading status", lambda c: c.a.get_trading_status(BIG), RuntimeError, UNKNOWN.format(CUT)),
    ("listed trading status", lambda c: c.a.get_trading_status(BIG + ",SHFE.cu2201"),
     RuntimeError, f"合约代码 {CUT} 错误, 每次只能查询一个合约的交易状态, 请分别查询每个合约."),
    ("instrument class", lambda c: c.a.query_quotes(ins_class=BIG), ValueError,
     f"合约类型 {CUT} 错误, 请检查 ins_class 参数是否填写正确."),
    ("option class", lambda c: c.a.query_options(c.S, option_class=BIG), ValueError,
     f"期权类型 {CUT} 错误, 请检查 option_class 参数是否填写正确."),
    ("task symbol", lambda c: TargetPosTask(c.a, BIG), ValueError, UNKNOWN.format(CUT)),
    ("task price", lambda c: TargetPosTask(c.a, c.S, price=BIG), ValueError,
     f"目标持仓 task 的下单价格 {CUT} 错误, 只能是 ACTIVE 或 PASSIVE."),
    ("task offset priority", lambda c: TargetPosTask(c.a, c.S, offset_priority=BIG), ValueError,
     Starts(f"目标持仓 task 的开平仓顺序 {CUT} 错误, 只能由")),
    ("maker symbol", lambda c: LumMarketMaker(c.a, BIG), RuntimeError, UNKNOWN.format(CUT)),
    ("maker key", lambda c: c.mm.set_market_maker(**{BIG: 1}), TypeError,
     Starts(f"set_market_maker 没有做市参数 {CUT}, 可设置的参数为: quote_spread, ")),
    ("hedge contract", lambda c: maker_with(c, hedge_instrument_id=BIG), ValueError,
     UNKNOWN.format(CUT)),
    ("long int", lambda c: maker_with(c, quote_spread=-10**100), ValueError,
     f"做市参数 quote_spread 必须是 1 到 2147483647 之间的整数, 而不是 -{'1' + '0' * 38}...."),
    # Past Python's digit limit for int -> str, repr fails: the type stands for it.
    ("int past repr", lambda c: maker_with(c, quote_spread=10**5000), ValueError,
     "做市参数 quote_spread 必须是 1 到 2147483647 之间的整数, 而不是 <int>."),
    ("time text", lambda c: maker_with(c, time_range=[(BIG, "101000")]), ValueError,
     "做市时间段格式错误. time_range 的时间必须是 HHMMSS 形式的 6 位数字文本, 如 '091000'; "
     f"过零点的夜盘写作 '250000', 最晚为 '300000', 而不是 '{'x' * 39}...."),
    ("rate symbol", lambda c: c.sim.set_margin(BIG, 1.0), ValueError, UNKNOWN.format(CUT)),
    # The file server cannot be reached here: its cause follows.
    ("broker id", lambda c: c.other_api(lumora2.LumAccount(BIG, "8001", "pw")), RuntimeError,
     Starts(f"不支持该期货公司 - {CUT}，请联系期货公司. (")),
    # A call that fits no signature: its values are cut between characters, never inside one.
    ("refused call", lambda c: c.a.get_quote("a" + WIDE, bogus=1), TypeError,
     Starts(f"LumApi.get_quote() 的参数不符: 传入 ('a{'买' * 38}..., bogus=1), 应为 ")),
]


def text_fits(text, expected):
    return text.startswith(expected) if isinstance(expected, Starts) else text == expected


@pytest.mark.usefixtures("quick_steps")
def test_long_values_are_cut_in_refusals_and_the_api_goes_on(lum_user):
    c = Context(lum_user)
    failures = []
    try:
        for name, call, error, expected in LONG_VALUES:
            try:
                call(c)
                failures.append(f"{name}: nothing raised")
            except error as raised:
                text = str(raised)
                if not text_fits(text, expected) or len(text) > 400:
                    failures.append(f"{name}: {type(raised).__name__} {text[:200]!r}")
            except Exception as raised:  # noqa: BLE001 (reported below)
                failures.append(f"{name}: {type(raised).__name__} {str(raised)[:200]!r}")
            try:
                c.a.wait_update()
                assert c.a.get_quote(c.S) is c.quote and c.a.get_account().balance > 0
            except Exception as raised:  # noqa: BLE001
                failures.append(f"{name}: closed the API ({str(raised)[:200]!r})")
                break
        assert failures == []
        order = c.a.insert_order(c.S, "BUY", "OPEN", 1, c.P)
        assert order.status == "ALIVE"
        maker_with(c)
    finally:
        c.a.close()


def test_a_second_tasks_long_price_function_is_cut(api):
    au = api.query_cont_quotes(exchange_id="SHFE", product_id="au")[0]
    TargetPosTask(api, au)
    with pytest.raises(ValueError) as raised:
        TargetPosTask(api, au, LongRepr())
    assert str(raised.value) == (
        f"合约 {au} 交易单元 0 已有 price 为 ACTIVE 的目标持仓 task, 不能再创建 price 为 价格函数 "
        f"{CUT} 的 task: 同一合约和交易单元的目标持仓 task 设置必须相同.")


LIST_FORM = ("做市时间段格式错误. time_range 必须是 (开始, 结束) 时间文本对的列表, "
             "如 [('091000', '101000'), ('210000', '263000')], 而不是 {}.")
PAIR_FORM = ("做市时间段格式错误. time_range 的每个时间段必须是 (开始, 结束) 两个时间文本, "
             "如 ('091000', '101000'), 而不是 {}.")

# Values whose refusal was only "做市时间段格式错误.": that sentence first, then the value
# as repr() writes it and the form time_range takes. (value, error, what is shown)
TIME_RANGES = [
    (("091000", "101000"), ValueError, LIST_FORM.format("('091000', '101000')")),
    ("091000-101000", ValueError, LIST_FORM.format("'091000-101000'")),
    (None, ValueError, LIST_FORM.format("None")),
    (91000, ValueError, LIST_FORM.format("91000")),
    ({"091000": "101000"}, ValueError, LIST_FORM.format("{'091000': '101000'}")),
    ({("091000", "101000")}, ValueError, LIST_FORM.format("{('091000', '101000')}")),
    (BIG, ValueError, LIST_FORM.format(f"'{'x' * 39}...")),
    ([("091000",)], ValueError, PAIR_FORM.format("('091000',)")),
    ([("091000", "101000", "103000")], ValueError,
     PAIR_FORM.format("('091000', '101000', '103000')")),
    ([()], ValueError, PAIR_FORM.format("()")),
    ([[]], ValueError, PAIR_FORM.format("[]")),
    (["091000"], ValueError, PAIR_FORM.format("'091000'")),
    ([("091000", "101000"), "210000263000"], ValueError, PAIR_FORM.format("'210000263000'")),
    # An item that is no sequence at all: a wrong type.
    ([1], TypeError, PAIR_FORM.format("1")),
    ([None], TypeError, PAIR_FORM.format("None")),
]


@pytest.mark.usefixtures("quick_steps")
def test_a_wrong_time_range_says_what_it_got_and_the_form_it_takes(api, symbol):
    maker = LumMarketMaker(api, symbol)
    failures = []
    for value, error, text in TIME_RANGES:
        try:
            maker.set_market_maker(quote_spread=2, quote_volume=1, time_range=value)
            failures.append(f"{value!r:.60}: nothing raised")
        except error as raised:
            if str(raised) != text:
                failures.append(f"{value!r:.60}: {raised!r}")
        except Exception as raised:  # noqa: BLE001 (reported below)
            failures.append(f"{value!r:.60}: {raised!r}")
    assert failures == []
    # Nothing was written: the maker waits for its first parameters, and takes them.
    api.wait_update()
    assert maker.status == "NOT_RUNNING"
    maker.set_market_maker(quote_spread=2, quote_volume=1, time_range=ALL_DAY)
    api.wait_update()
    assert maker.status != "NOT_RUNNING"


NOT_A_SERIAL = ("is_changing 只能判断 get_kline_serial 或 get_tick_serial 返回的 DataFrame 及从中取出的"
                "列或行 (Series), 不能判断由它生成的新 {} (tail()、copy()、iloc[a:b] 等): "
                "请判断原 DataFrame, 如 api.is_changing(klines, \"close\").")

# Frames pandas derives from a serial's frame k, c one of its columns: (name, derive, class).
DERIVED = [
    ("tail", lambda k, c: k.tail(5), "DataFrame"),
    ("copy", lambda k, c: k.copy(), "DataFrame"),
    ("row slice", lambda k, c: k.iloc[-10:], "DataFrame"),
    ("column of a tail", lambda k, c: k.tail(5)[c], "Series"),
    ("tail of a column", lambda k, c: k[c].tail(5), "Series"),
]


@pytest.mark.parametrize("serial", ["kline", "tick"])
def test_is_changing_names_the_frames_it_can_test(api, symbol, serial):
    if serial == "kline":
        frame, column = api.get_kline_serial(symbol, 60, 20), "close"
    else:
        frame, column = api.get_tick_serial(symbol, 20), "last_price"
    api.wait_update()
    for name, derive, class_name in DERIVED:
        derived = derive(frame, column)
        for key in ((), (column,), (["datetime"],)):
            with pytest.raises(RuntimeError) as raised:
                api.is_changing(derived, *key)
            assert str(raised.value) == NOT_A_SERIAL.format(class_name), (name, key)
    # The frame itself, its columns and rows still answer, and the API goes on.
    for obj in (frame, frame[column], frame.iloc[-1]):
        assert api.is_changing(obj) in (True, False)
        assert api.is_changing(obj, "datetime") in (True, False)
    api.wait_update()
    assert api.get_account().balance > 0


def test_a_scripts_texts_in_notices_reach_the_console_escaped(lum_user, run_python):
    """An account id or order id with a terminal escape or a direction override is printed as
    any outside status text is: escaped, so it neither clears the terminal nor reads backwards."""
    done = run_python(f"""
        from lumora2 import LumApi, LumSim
        api = LumApi(LumSim(account_id="acc\\u202eevil\\x1b[2Jy"), auth={lum_user!r})
        api.cancel_order("o\\u2066\\x9b1")
        api.wait_update()
        api.close()
    """)
    assert done.returncode == 0, done.stderr
    out = done.stdout
    assert "通知: 账户 acc\\u202Eevil\\u001B[2Jy 登录成功" in out, out
    assert "委托单ID:o\\u2066\\u009B1" in out, out
    assert not [c for c in out if c in "\x1b\u202e\u2066\x9b"]


class StoppingRepr:
    def __init__(self, stop):
        self.stop = stop

    def __repr__(self):
        raise self.stop


class OwnStop(BaseException):
    pass


@pytest.mark.parametrize("stop", [KeyboardInterrupt(), SystemExit(0), OwnStop()])
def test_a_stop_met_as_a_refusal_shows_a_value_leaves_unchanged(stop):
    # repr() looks for signals first: a Ctrl+C or a SIGTERM handler's sys.exit met there is the
    # script's, not a value that cannot be shown. A failing repr is shown by its type.
    with pytest.raises(type(stop)):
        lumora2.LumSim(1.0, StoppingRepr(stop), 3, 4, 5, 6, 7)
    with pytest.raises(TypeError, match="<StoppingRepr>"):
        lumora2.LumSim(1.0, StoppingRepr(ValueError("no repr")), 3, 4, 5, 6, 7)


# (call on the context c, error, text): a script's text holding controls (a terminal escape) or
# marks that change how it reads, shown in an error as a notice shows it, so that a traceback
# runs no escape and reads as written; a NUL byte as before.
ESCAPED_VALUES = [
    (lambda c: c.a.get_quote("SHFE.cu\x1b[2J\u202e"), RuntimeError,
     UNKNOWN.format("SHFE.cu\\u001B[2J\\u202E")),
    (lambda c: c.a.insert_order(c.S, "BUY\u2028\u200f\x7f\u009b", "OPEN", 1, c.P), RuntimeError,
     "下单方向 BUY\\u2028\\u200F\\u007F\\u009B 错误, 请检查 direction 参数是否填写正确."),
    (lambda c: c.a.insert_order(c.S, "BUY", "OPEN\r\n\t\x00", 1, c.P), RuntimeError,
     "开平标志 OPEN\\r\\n\\t\\x00 错误, 请检查 offset 是否填写正确."),
    # Cut at the given text's 40th character, escapes whole.
    (lambda c: c.a.get_quote("\u202e" * 45), RuntimeError, UNKNOWN.format("\\u202E" * 40 + "...")),
    (lambda c: TargetPosTask(c.a, c.S, price="A\x1b"), ValueError,
     "目标持仓 task 的下单价格 A\\u001B 错误, 只能是 ACTIVE 或 PASSIVE."),
]


@pytest.mark.parametrize("call, error, text", ESCAPED_VALUES)
def test_a_scripts_text_in_an_error_is_shown_escaped(lum_user, call, error, text):
    c = Context(lum_user)
    try:
        with pytest.raises(error) as raised:
            call(c)
        assert str(raised.value) == text
    finally:
        c.a.close()


def test_a_log_name_and_a_counter_front_in_an_error_are_shown_escaped(lum_user):
    with pytest.raises(RuntimeError) as refused:
        LumApi(auth=lum_user, debug="a/\u202e\x1b", disable_print=True)
    assert "/lumora2/logs/a/\\u202E\\u001B: " in str(refused.value)
    # The library's answer to a login names the front as the script gave it.
    with pytest.raises(RuntimeError) as refused:
        LumApi(lumora2.LumCtp("tcp://127.0.0.1:1/\u202e\u2028", "9999", "app", "code", "u1", "p1"),
               auth=lum_user, disable_print=True)
    assert str(refused.value) == ("用户登录失败, 无法连接交易前置 tcp://127.0.0.1:1/\\u202E\\u2028, "
                                  "本地交易库只提供模拟账户")
