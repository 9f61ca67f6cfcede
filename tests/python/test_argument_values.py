"""Arguments are taken exactly as given. An int argument takes int and numpy's integers, nothing
else Python could turn into one (a bool, numpy's bool, a float, a Decimal, a Fraction): 2.7 lots
are never 2. A float argument takes no truth value, a market maker's flag only True, False, 1 or
0, and a text only what UTF-8 can encode (bytes only valid UTF-8), a name, key or path no NUL.
Each refusal names the argument and the API stays open, for every method, private ones included."""
from decimal import Decimal
from fractions import Fraction

import numpy as np
import pytest

from lumora2 import (LumAccount, LumApi, LumAuth, LumCtp, LumMarketMaker, LumPaper, LumPaperStock,
                     LumRohon, LumSim, TargetPosTask)

INT32, INT64 = "int (32 位整数)", "int (64 位整数)"
ALL_DAY = [("000000", "240000")]
MAKER = {"quote_spread": 2, "quote_volume": 1, "time_range": ALL_DAY}
SURROGATE = "\ud800"  # a lone surrogate: a str, but no text UTF-8 can encode


def typed(argument, expected, got):
    return f"参数 {argument} 的类型必须为 {expected}, 而不是 {got}."


def not_text(subject, at=1):
    return f"{subject} 不是有效的文本: 第 {at} 个字符 '\\ud800' 无法编码为 UTF-8."


def flag(key, value):
    return f"做市参数 {key} 必须为 True 或 False, 而不是 {value}."


class Context:
    """An API on its own LumSim (whose rates can be set), the copper contract S, a price P that
    rests in the book, its quote, a target-position task and a market maker on S."""

    def __init__(self, auth):
        self.auth = auth
        self.sim = LumSim()
        self.api = LumApi(self.sim, auth=auth, disable_print=True)
        self.S = self.api.query_cont_quotes(exchange_id="SHFE", product_id="cu")[0]
        self.quote = self.api.get_quote(self.S)
        self.P = self.quote.lower_limit
        self.task = TargetPosTask(self.api, self.S)
        self.maker = LumMarketMaker(self.api, self.S)

    def new_api(self, **kwargs):
        LumApi(auth=self.auth, **{"disable_print": True, **kwargs}).close()

    def insert(self, volume=1, **kwargs):
        return self.api.insert_order(self.S, "BUY", "OPEN", volume, **{"limit_price": self.P,
                                                                       **kwargs})


class Index:
    """A number of the script's own whose __index__ gives `value`, or raises it."""

    def __init__(self, value):
        self.value = value

    def __index__(self):
        if isinstance(self.value, BaseException):
            raise self.value
        return self.value


@pytest.fixture
def context(quick_steps, lum_user):
    c = Context(lum_user)
    yield c
    c.api.close()


# (name, call on the context c, error, text with {S} for the contract)
WHOLE_NUMBERS = [
    ("volume Decimal('2.7')", lambda c: c.insert(Decimal("2.7")), TypeError,
     typed("volume", INT32, "Decimal")),
    ("volume Decimal('2')", lambda c: c.insert(Decimal("2")), TypeError,
     typed("volume", INT32, "Decimal")),
    ("volume np.float32(2.7)", lambda c: c.insert(np.float32(2.7)), TypeError,
     typed("volume", INT32, "float32")),
    ("volume Fraction(3, 2)", lambda c: c.insert(Fraction(3, 2)), TypeError,
     typed("volume", INT32, "Fraction")),
    ("volume np.bool_(True)", lambda c: c.insert(np.bool_(True)), TypeError,
     typed("volume", INT32, "bool")),
    ("volume np.int64(2**40)", lambda c: c.insert(np.int64(2**40)), TypeError,
     f"参数 volume 的类型必须为 {INT32}, 1099511627776 超出其范围 (-2147483648 到 2147483647)."),
    ("set_target_volume(Decimal('1.5'))", lambda c: c.task.set_target_volume(Decimal("1.5")),
     TypeError, typed("volume", INT32, "Decimal")),
    ("set_target_volume(np.bool_(True))", lambda c: c.task.set_target_volume(np.bool_(True)),
     TypeError, typed("volume", INT32, "bool")),
    ("K-line period np.float32(2.7)",
     lambda c: c.api.get_kline_serial(c.S, np.float32(2.7), 10), TypeError,
     typed("duration_seconds", INT32, "float32")),
    ("K-line length Decimal('10.9')",
     lambda c: c.api.get_kline_serial(c.S, 60, data_length=Decimal("10.9")), TypeError,
     typed("data_length", INT32, "Decimal")),
    ("tick length np.float64(10)", lambda c: c.api.get_tick_serial(c.S, np.float64(10)),
     TypeError, typed("data_length", INT32, "float64")),
    ("get_account(np.bool_(True))", lambda c: c.api.get_account(np.bool_(True)), TypeError,
     typed("trading_unit", INT32, "bool")),
    ("get_order(np.bool_(True))", lambda c: c.api.get_order(np.bool_(True)), TypeError,
     typed("trading_unit", INT32, "bool")),
    ("get_position(S, Decimal(1))", lambda c: c.api.get_position(c.S, Decimal(1)), TypeError,
     typed("trading_unit", INT32, "Decimal")),
    ("exercise_year Fraction(2021)",
     lambda c: c.api.query_options(c.S, exercise_year=Fraction(2021)), TypeError,
     typed("exercise_year", INT32, "Fraction")),
    ("_delete_trading_unit(Decimal('1.5'))",
     lambda c: c.api._delete_trading_unit(Decimal("1.5")), TypeError,
     typed("trading_unit", 'int 或 "ALL"', "Decimal")),
    ("task unit np.float32(0)", lambda c: TargetPosTask(c.api, c.S, trading_unit=np.float32(0)),
     TypeError, typed("trading_unit", INT32, "float32")),
    ("LumPaper(np.bool_(True))", lambda c: LumPaper(np.bool_(True)), TypeError,
     typed("default_trading_unit", INT32, "bool")),
    # The one 64-bit argument refuses a bool as the 32-bit ones do. (Values that would do no
    # harm if taken: a mocked clock is the whole process's.)
    ("_mock_date_time=True", lambda c: c.new_api(_mock_date_time=True), TypeError,
     typed("_mock_date_time", INT64, "bool")),
    ("_mock_date_time=Decimal", lambda c: c.new_api(_mock_date_time=Decimal("0.5")), TypeError,
     typed("_mock_date_time", INT64, "Decimal")),
    ("_srandom=np.bool_(True)", lambda c: c.new_api(_srandom=np.bool_(True)), TypeError,
     typed("_srandom", INT32, "bool")),
    # Bytes are no number, whether or not they are UTF-8.
    ("volume b'\\xff'", lambda c: c.insert(b"\xff"), TypeError, typed("volume", INT32, "bytes")),
    ("trading_unit bytearray", lambda c: c.api.get_account(bytearray(b"\xfe")), TypeError,
     typed("trading_unit", INT32, "bytearray")),
    ("wait_update(b'\\xff')", lambda c: c.api.wait_update(b"\xff"), TypeError,
     typed("deadline", "float", "bytes")),
    ("set_margin(S, b'\\x80')", lambda c: c.sim.set_margin(c.S, b"\x80"), TypeError,
     typed("margin", "float", "bytes")),
    # An __index__ of the script's own that gives no int: its error, naming the argument.
    ("volume whose __index__ gives a float", lambda c: c.insert(Index(2.5)), TypeError,
     "参数 volume 无法转换为 int: TypeError: __index__ returned non-int (type float)."),
    # A value past the range is shown as any value is, cut at 40 characters.
    ("volume 10**200", lambda c: c.insert(10**200), TypeError,
     f"参数 volume 的类型必须为 {INT32}, {'1' + '0' * 39}... 超出其范围 (-2147483648 到 2147483647)."),
    ("volume 10**5000", lambda c: c.insert(10**5000), TypeError,
     f"参数 volume 的类型必须为 {INT32}, <int> 超出其范围 (-2147483648 到 2147483647)."),
    # Rates that would make the account's money infinite.
    ("set_margin 1e308", lambda c: c.sim.set_margin(c.S, 1e308), ValueError,
     "{S} 的保证金不能超过 1000000000000000.0, 而不是 1e+308."),
    ("set_commission 1e16", lambda c: c.sim.set_commission(c.S, 1e16), ValueError,
     "{S} 的手续费不能超过 1000000000000000.0, 而不是 1e+16."),
]

MAKER_INTS = ["quote_spread", "quote_volume", "quote_spread_2", "quote_volume_2",
              "min_position_volume", "bid_min_volume", "ask_min_volume", "spread_limit",
              "price_limit", "net_position_limit", "hedge_order_max_price_adjust"]


def int_arguments(v):
    """(name, call on the context c, argument, type it takes) for every int argument, given v."""
    return [
        ("insert_order volume", lambda c: c.insert(v), "volume", INT32),
        ("insert_order trading_unit", lambda c: c.insert(trading_unit=v), "trading_unit", INT32),
        ("_insert_stock_order volume",
         lambda c: c.api._insert_stock_order("SSE.600000", "BUY", v, 3.0), "volume", INT32),
        ("get_account", lambda c: c.api.get_account(v), "trading_unit", INT32),
        ("get_order", lambda c: c.api.get_order(v), "trading_unit", INT32),
        ("get_trade", lambda c: c.api.get_trade(v), "trading_unit", INT32),
        ("get_position", lambda c: c.api.get_position(v), "trading_unit", INT32),
        ("get_position(S, unit)", lambda c: c.api.get_position(c.S, v), "trading_unit", INT32),
        ("K-line period", lambda c: c.api.get_kline_serial(c.S, v, 10), "duration_seconds",
         INT32),
        ("K-line length", lambda c: c.api.get_kline_serial(c.S, 60, v), "data_length", INT32),
        ("tick length", lambda c: c.api.get_tick_serial(c.S, v), "data_length", INT32),
        ("exercise_year", lambda c: c.api.query_options(c.S, exercise_year=v), "exercise_year",
         INT32),
        ("exercise_month", lambda c: c.api.query_options(c.S, exercise_month=v),
         "exercise_month", INT32),
        ("_delete_trading_unit", lambda c: c.api._delete_trading_unit(v), "trading_unit",
         'int 或 "ALL"'),
        ("task unit", lambda c: TargetPosTask(c.api, c.S, trading_unit=v), "trading_unit", INT32),
        ("set_target_volume", lambda c: c.task.set_target_volume(v), "volume", INT32),
        ("LumPaper", lambda c: LumPaper(v), "default_trading_unit", INT32),
        ("LumPaperStock", lambda c: LumPaperStock(v), "default_trading_unit", INT32),
        ("LumAccount", lambda c: LumAccount("B1", "8001", "pw", v), "default_trading_unit",
         INT32),
        ("LumCtp", lambda c: LumCtp(default_trading_unit=v), "default_trading_unit", INT32),
        ("LumRohon", lambda c: LumRohon(default_trading_unit=v), "default_trading_unit", INT32),
        ("_mock_date_time", lambda c: c.new_api(_mock_date_time=v), "_mock_date_time", INT64),
        ("_srandom", lambda c: c.new_api(_srandom=v), "_srandom", INT32),
    ]


# A numpy array stands for an int only as a 0-d array of integers; any other is refused as any
# other value of the wrong type, naming the argument (not by numpy's own text).
NOT_WHOLE_ARRAYS = [np.array([2]), np.array(5.5), np.array([1, 2])]
ARRAYS = [
    (f"{name} {v!r}", call, TypeError, typed(argument, expected, "ndarray"))
    for v in NOT_WHOLE_ARRAYS for name, call, argument, expected in int_arguments(v)
] + [
    (f"maker {key} {v!r}", lambda c, key=key, v=v: c.maker.set_market_maker(**{**MAKER, key: v}),
     TypeError, f"做市参数 {key} 的类型必须为 int, 而不是 numpy.ndarray.")
    for v in NOT_WHOLE_ARRAYS for key in MAKER_INTS
]


def test_int_arguments_refuse_an_array_naming_the_argument(context):
    assert refusals(context, ARRAYS) == []
    assert len(context.api.get_order()) == 0 and context.maker.status == "NOT_RUNNING"


def test_a_0d_array_of_an_integer_is_taken_as_that_int(context):
    order = context.insert(np.array(2))
    assert order.volume_orign == 2
    assert len(context.api.get_kline_serial(context.S, np.array(60), np.array(7))) == 7


# A complex number is no float, whether Python's or numpy's (whose float() would drop the
# imaginary part with a warning only), nor is a 0-d array of complex numbers.
COMPLEX_VALUES = [np.complex128(3 + 5j), np.complex64(3 + 5j), np.array(3 + 5j)]


def float_arguments(v):
    """(name, call on the context c, refusal) for every float argument, given v."""
    t = type(v).__name__
    return [
        ("limit_price", lambda c: c.insert(limit_price=v),
         f"参数 limit_price 的类型必须为 float 或 None, 而不是 {t}."),
        ("stock limit_price", lambda c: c.api._insert_stock_order("SSE.600000", "BUY", 100, v),
         f"参数 limit_price 的类型必须为 float 或 None, 而不是 {t}."),
        ("wait_update", lambda c: c.api.wait_update(v), typed("deadline", "float", t)),
        ("set_margin", lambda c: c.sim.set_margin(c.S, v), typed("margin", "float", t)),
        ("set_commission", lambda c: c.sim.set_commission(c.S, v),
         typed("commission", "float", t)),
        ("LumSim", lambda c: LumSim(v), typed("init_balance", "float", t)),
        ("strike_price", lambda c: c.api.query_options(c.S, strike_price=v),
         typed("strike_price", "float", t)),
    ] + [(f"maker {key}", lambda c, key=key: c.maker.set_market_maker(**{**MAKER, key: v}),
          f"做市参数 {key} 的类型必须为 float 或 int, 而不是 numpy.{t}.")
         for key in ("close_profit_limit", "move_speed_limit", "pause_seconds_when_trade")]


COMPLEX = [(f"{name} {v!r}", call, TypeError, text)
           for v in COMPLEX_VALUES for name, call, text in float_arguments(v)]


def test_float_arguments_refuse_a_complex_number(context):
    assert refusals(context, COMPLEX) == []
    assert len(context.api.get_order()) == 0 and context.maker.status == "NOT_RUNNING"


# An array of truth values is no number either (float(np.array(True)) is 1.0): refused as a
# float argument refuses True, and as the int arguments refuse it.
PRICE_TEXTS = {"limit_price": "合约价格非法, 请检查价格是否填写正确.",
               "stock limit_price": "委托价格非法, 请检查价格是否填写正确."}
TRUTH_ARRAYS = [(f"{name} {v!r}", call, RuntimeError if name in PRICE_TEXTS else TypeError,
                 PRICE_TEXTS.get(name, text))
                for v in (np.array(True), np.array(False), np.array([True]))
                for name, call, text in float_arguments(v)] + [
    (f"{name} np.array(True)", call, TypeError, typed(argument, expected, "ndarray"))
    for name, call, argument, expected in int_arguments(np.array(True))]


def test_no_argument_reads_an_array_of_truth_values_as_a_number(context):
    assert refusals(context, TRUTH_ARRAYS) == []
    assert len(context.api.get_order()) == 0 and context.maker.status == "NOT_RUNNING"
    assert context.api.get_account().balance == 10000000.0


class RaisingIndex(Index):
    """Shown by its class name in a refusal."""


def test_an_index_that_raises_is_named_by_the_argument(context):
    """Every int argument names itself when the script's own __index__ fails, as limit_price
    does for a failing __float__; a Ctrl+C in it stays a Ctrl+C."""
    v = RaisingIndex(ZeroDivisionError("lots?"))
    cases = [(name, call, TypeError, f"参数 {argument} 无法转换为 int: ZeroDivisionError: lots?.")
             for name, call, argument, _ in int_arguments(v)] + [
        (f"maker {key}", lambda c, key=key: c.maker.set_market_maker(**{**MAKER, key: v}),
         TypeError, f"做市参数 {key} 无法转换为 int: ZeroDivisionError: lots?.")
        for key in MAKER_INTS]
    assert refusals(context, cases) == []
    with pytest.raises(KeyboardInterrupt):
        context.insert(Index(KeyboardInterrupt()))
    assert len(context.api.get_order()) == 0 and context.maker.status == "NOT_RUNNING"


class FloatRaises:
    """A number of the script's own whose float() fails."""

    def __float__(self):
        raise ArithmeticError("no number here")


def test_a_float_that_fails_is_named_by_the_argument(context):
    """Every float argument names itself when the script's own __float__ fails, as limit_price
    does."""
    cases = [(name, call, TypeError,
              text.split(" 的类型")[0] + " 无法转换为 float: ArithmeticError: no number here.")
             for name, call, text in float_arguments(FloatRaises())]
    assert refusals(context, cases) == []
    assert len(context.api.get_order()) == 0 and context.maker.status == "NOT_RUNNING"


class OwnFloat(float):
    """A float whose float() says another number than its value."""

    def __float__(self):
        return 1.0


def test_a_float_subclass_is_read_by_its_value_everywhere(context):
    c = context
    price = OwnFloat(c.P)
    assert c.insert(limit_price=price).limit_price == c.P
    assert c.api._insert_stock_order("SSE.600000", "BUY", 100, OwnFloat(3.5)).limit_price == 3.5
    assert c.sim.set_margin(c.S, OwnFloat(5000.0)) == 5000.0
    assert c.sim.set_commission(c.S, OwnFloat(3.0)) == 3.0
    api = LumApi(LumSim(OwnFloat(20000.0)), auth=c.auth, disable_print=True)
    try:
        assert api.get_account().balance == 20000.0
    finally:
        api.close()


class OwnInt(int):
    """An int whose float() says another number than its value."""

    def __float__(self):
        return 1.0


def test_an_int_is_read_by_every_float_argument_as_float_reads_it(context):
    """wait_update (registered twice, so its calls pick an overload) reads an int as set_margin
    does: -1 is -1.0, an int subclass is read through its own __float__, and one past a float's
    range is refused naming the argument, by every float argument."""
    c = context
    assert c.sim.set_margin(c.S, 5000) == 5000.0
    assert c.sim.set_commission(c.S, OwnInt(3)) == 1.0
    with pytest.raises(ValueError, match=r"而不是 -1\.0\.$"):
        c.sim.set_margin(c.S, -1)
    # Deadlines long past return at once; 2**40 s ahead would wait for a step.
    assert [c.api.wait_update(v) for v in (1, -1, OwnInt(2**40))] == [False] * 3
    assert c.api.wait_update(OwnInt(2**40) + 0) is True
    too_large = "无法转换为 float: OverflowError: int too large to convert to float."
    cases = [(f"{name} {sign}10**400", call, TypeError, text.split(" 的类型")[0] + " " + too_large)
             for sign in ("", "-")
             for name, call, text in float_arguments(int(sign + "1" + "0" * 400))]
    assert refusals(context, cases) == []
    assert len(c.api.get_order()) == 0 and c.maker.status == "NOT_RUNNING"


TRUTH_VALUES = [
    ("limit_price=True", lambda c: c.insert(limit_price=True), RuntimeError,
     "合约价格非法, 请检查价格是否填写正确."),
    ("limit_price=np.bool_(True)", lambda c: c.insert(limit_price=np.bool_(True)), RuntimeError,
     "合约价格非法, 请检查价格是否填写正确."),
    ("set_margin(S, True)", lambda c: c.sim.set_margin(c.S, True), TypeError,
     typed("margin", "float", "bool")),
    ("set_commission(S, np.bool_(False))",
     lambda c: c.sim.set_commission(c.S, np.bool_(False)), TypeError,
     typed("commission", "float", "bool")),
    ("wait_update(True)", lambda c: c.api.wait_update(True), TypeError,
     typed("deadline", "float", "bool")),
    ("strike_price np.bool_(True)", lambda c: c.api.query_options(c.S, strike_price=np.True_),
     TypeError, typed("strike_price", "float", "bool")),
    ("LumSim(True)", lambda c: LumSim(True), TypeError, typed("init_balance", "float", "bool")),
    ("run_hedge=-1", lambda c: c.maker.set_market_maker(**MAKER, run_hedge=-1), ValueError,
     flag("run_hedge", -1)),
    ("run_hedge=2", lambda c: c.maker.set_market_maker(**MAKER, run_hedge=2), ValueError,
     flag("run_hedge", 2)),
    ("run_hedge=None", lambda c: c.maker.set_market_maker(**MAKER, run_hedge=None), TypeError,
     "做市参数 run_hedge 的类型必须为 bool, 而不是 NoneType."),
    ("run_hedge=np.array([])", lambda c: c.maker.set_market_maker(**MAKER, run_hedge=np.array([])),
     TypeError, "做市参数 run_hedge 的类型必须为 bool, 而不是 numpy.ndarray."),
    ("use_quote_command=np.array([1, 0])",
     lambda c: c.maker.set_market_maker(**MAKER, use_quote_command=np.array([1, 0])), TypeError,
     "做市参数 use_quote_command 的类型必须为 bool, 而不是 numpy.ndarray."),
    ("use_quote_command=2**63",
     lambda c: c.maker.set_market_maker(**MAKER, use_quote_command=2**63), ValueError,
     flag("use_quote_command", 2**63)),
    ("close_profit_limit=np.bool_(True)",
     lambda c: c.maker.set_market_maker(**MAKER, close_profit_limit=np.True_), TypeError,
     "做市参数 close_profit_limit 的类型必须为 float 或 int, 而不是 numpy.bool."),
] + [
    # A flag takes True or False (numpy's too), as every bool argument does: never the truth of
    # another value.
    (f"disable_print={v!r}", lambda c, v=v: LumApi(auth=c.auth, disable_print=v), TypeError,
     typed("disable_print", "bool", type(v).__name__))
    for v in (None, 0.5, 1j, 1, "", np.array(True), np.array([1, 0]), np.float64(1.0))
]

def text_cases(B):
    """(name, call on the context c, subject of the refusal, character it names) for every text
    argument, given the bad text B."""
    return [
        ("get_quote", lambda c: c.api.get_quote(B), "参数 symbol", 1),
        ("insert_order symbol", lambda c: c.api.insert_order(B, "BUY", "OPEN", 1, c.P),
         "参数 symbol", 1),
        ("insert_order direction", lambda c: c.api.insert_order(c.S, "B" + B, "OPEN", 1, c.P),
         "参数 direction", 2),
        ("insert_order offset", lambda c: c.api.insert_order(c.S, "BUY", B, 1, c.P),
         "参数 offset", 1),
        ("_insert_stock_order", lambda c: c.api._insert_stock_order(B, "BUY", 100, 1.0),
         "参数 symbol", 1),
        ("cancel_order", lambda c: c.api.cancel_order(B), "参数 order_or_order_id", 1),
        ("_cancel_stock_order", lambda c: c.api._cancel_stock_order(B),
         "参数 order_or_order_id", 1),
        ("get_order", lambda c: c.api.get_order(B), "参数 order_id", 1),
        ("get_trade", lambda c: c.api.get_trade(B), "参数 trade_id", 1),
        ("get_position", lambda c: c.api.get_position(B), "参数 symbol", 1),
        ("_get_stock_order", lambda c: c.api._get_stock_order(B), "参数 order_id", 1),
        ("_get_stock_trade", lambda c: c.api._get_stock_trade(B), "参数 trade_id", 1),
        ("_get_stock_position", lambda c: c.api._get_stock_position(B), "参数 symbol", 1),
        ("_delete_trading_unit", lambda c: c.api._delete_trading_unit(B),
         "参数 trading_unit", 1),
        ("query_quotes", lambda c: c.api.query_quotes(exchange_id=B), "参数 exchange_id", 1),
        ("query_cont_quotes", lambda c: c.api.query_cont_quotes(product_id=B),
         "参数 product_id", 1),
        ("query_options", lambda c: c.api.query_options(c.S, option_class=B),
         "参数 option_class", 1),
        ("query_options underlying", lambda c: c.api.query_options(B), "参数 underlying_symbol",
         1),
        ("get_trading_status", lambda c: c.api.get_trading_status(B), "参数 symbol", 1),
        ("is_changing(q, key)", lambda c: c.api.is_changing(c.quote, B), "参数 key", 1),
        ("is_changing(q, [keys])", lambda c: c.api.is_changing(c.quote, [B, "last_price"]),
         "参数 key", 1),
        ("get_tick_serial", lambda c: c.api.get_tick_serial(B), "参数 symbol", 1),
        ("get_kline_serial", lambda c: c.api.get_kline_serial(B, 60), "参数 symbol", 1),
        ("TargetPosTask symbol", lambda c: TargetPosTask(c.api, B), "参数 symbol", 1),
        ("TargetPosTask price", lambda c: TargetPosTask(c.api, c.S, price=B), "参数 price", 1),
        ("TargetPosTask offset_priority", lambda c: TargetPosTask(c.api, c.S, offset_priority=B),
         "参数 offset_priority", 1),
        ("LumMarketMaker symbol", lambda c: LumMarketMaker(c.api, B), "参数 symbol", 1),
        ("maker cancel", lambda c: c.maker.cancel(B), "参数 reason", 1),
        ("maker hedge", lambda c: c.maker.set_market_maker(**MAKER, hedge_instrument_id=B),
         "做市参数 hedge_instrument_id", 1),
        ("maker time", lambda c: c.maker.set_market_maker(**{**MAKER, "time_range": [(B, "1")]}),
         "做市参数 time_range 的时间", 1),
        ("maker key", lambda c: c.maker.set_market_maker(**MAKER, **{B: 1}), "做市参数名", 1),
        ("set_margin", lambda c: c.sim.set_margin(B, 1.0), "参数 symbol", 1),
        ("get_commission", lambda c: c.sim.get_commission(B), "参数 symbol", 1),
        ("orders[key]", lambda c: c.api.get_order()[B], "参数 key", 1),
        ("key in orders", lambda c: B in c.api.get_order(), "参数 key", 1),
        ("LumSim account_id", lambda c: LumSim(account_id=B), "参数 account_id", 1),
        ("LumAuth", lambda c: LumAuth(B, "x"), "参数 user_name", 1),
        ("LumAuth password", lambda c: LumAuth("u1", "pw-123456" + B), "参数 password", 10),
        ("LumPaper _td_url", lambda c: LumPaper(_td_url=B), "参数 _td_url", 1),
        ("LumPaperStock _td_url", lambda c: LumPaperStock(_td_url=B), "参数 _td_url", 1),
        ("LumApi auth", lambda c: LumApi(auth=B, disable_print=True), "参数 auth", 1),
        ("LumApi web_gui", lambda c: c.new_api(web_gui=B), "参数 web_gui", 1),
        ("LumApi debug", lambda c: c.new_api(debug=B), "参数 debug", 1),
        ("LumApi _md_url", lambda c: c.new_api(_md_url=B), "参数 _md_url", 1),
    ] + [(f"{kind.__name__} {field}",
          lambda c, kind=kind, field=field: kind(**{**ACCOUNT_NEEDS.get(kind, {}), field: B}),
          f"参数 {field}", 1) for kind, field in ACCOUNT_TEXTS]


# The texts of the accounts that log in with what the script gives.
ACCOUNT_TEXTS = [(LumAccount, field) for field in ("broker_id", "account_id", "password",
                                                   "_td_url")] + [
    (kind, field) for kind in (LumCtp, LumRohon)
    for field in ("td_url", "broker_id", "app_id", "auth_code", "user_name", "password")]
ACCOUNT_NEEDS = {LumAccount: {"broker_id": "b", "account_id": "a", "password": "p"}}


def refusals(context, cases):
    """What went wrong with each case: another error or text, nothing raised, or an API that no
    longer serves afterwards."""
    c = context
    failures = []
    for name, call, error, text in cases:
        try:
            call(c)
            failures.append(f"{name}: nothing raised")
        except Exception as raised:  # noqa: BLE001 (reported below)
            if type(raised) is not error or str(raised) != text.replace("{S}", c.S):
                failures.append(f"{name}: {raised!r}")
        try:
            c.api.wait_update()
            assert c.api.get_quote(c.S) is c.quote
            assert c.api.get_account().balance > 0
        except Exception as raised:  # noqa: BLE001
            failures.append(f"{name}: closed the API ({raised!r})")
            break
    return failures


def test_rates_at_their_bound_are_taken(context):
    assert context.sim.set_margin(context.S, 1e15) == 1e15
    assert context.sim.set_commission(context.S, 1e15) == 1e15


def test_int_arguments_take_whole_numbers_only(context):
    assert refusals(context, WHOLE_NUMBERS) == []
    # Nothing was sent: the refused orders left no trace.
    assert len(context.api.get_order()) == 0


def test_no_number_is_read_by_its_truth(context):
    assert refusals(context, TRUTH_VALUES) == []
    assert len(context.api.get_order()) == 0 and context.maker.status == "NOT_RUNNING"


def test_text_that_utf8_cannot_encode_is_refused(context):
    cases = [(name, call, TypeError, not_text(subject, at))
             for name, call, subject, at in text_cases(SURROGATE)]
    assert refusals(context, cases) == []


def still_whole(c):
    """Every map and text a refused value could have reached still reads."""
    for held in (c.api.get_position(), c.api.get_order(), c.api.get_trade()):
        str(held), list(held.keys())
    assert isinstance(c.maker.status_msg, str)


# The texts read as a field name, a parameter name, an order id or a path, which C++ text would
# cut at a NUL. (Symbols and directions are looked up whole: a NUL there is an unknown one.)
NAMES_KEYS_AND_PATHS = {
    "cancel_order", "_cancel_stock_order", "_delete_trading_unit", "is_changing(q, key)",
    "is_changing(q, [keys])", "TargetPosTask price", "maker hedge", "maker time", "maker key",
    "LumApi auth", "LumApi web_gui", "LumApi debug",
    # Keys a record is filed or looked up under, texts sent on, an account's names.
    "get_order", "get_trade", "get_position", "_get_stock_order", "_get_stock_trade",
    "_get_stock_position", "query_quotes", "query_cont_quotes", "query_options underlying",
    "maker cancel", "LumSim account_id", "LumAuth", "LumAuth password", "LumPaper _td_url",
    "LumPaperStock _td_url", "LumApi _md_url",
    *(f"{kind.__name__} {field}" for kind, field in ACCOUNT_TEXTS)}


def test_a_nul_in_a_name_key_or_path_is_refused(context):
    cases = [(name, call, TypeError, f"{subject} 不是有效的文本: 第 {at} 个字符是 NUL.")
             for name, call, subject, at in text_cases("\0") if name in NAMES_KEYS_AND_PATHS]
    assert len(cases) == len(NAMES_KEYS_AND_PATHS)
    assert refusals(context, cases) == []
    still_whole(context)
    # Nothing was filed under a key with a NUL.
    assert not [k for k in context.api.get_position() if "\0" in k]
    # Counted in characters, not in UTF-8 bytes.
    with pytest.raises(TypeError, match="参数 order_or_order_id 不是有效的文本: 第 3 个字符是 NUL"):
        context.api.cancel_order("委托\x00x")
    # Nor does the change test answer for the name before the NUL.
    with pytest.raises(TypeError, match="参数 key 不是有效的文本: 第 11 个字符是 NUL"):
        context.api.is_changing(context.quote, "last_price\0junk")


# Where Python itself refuses bytes (a keyword name, text joined to a str), or the value is read
# from inside a container, which takes str only.
NOT_BYTES = {"insert_order direction", "maker key", "maker time", "is_changing(q, [keys])",
             "LumAuth password"}
# Refused as the call's keyword, before the maker reads its parameters.
BYTES_SUBJECT = {"maker hedge": "参数 hedge_instrument_id"}


@pytest.mark.parametrize("bad, byte", [(b"\xff", "0xff"), (bytearray(b"\xfe\xff"), "0xfe"),
                                       (np.bytes_(b"\x80"), "0x80")])
def test_bytes_that_are_no_utf8_are_refused(context, bad, byte):
    text = "{} 不是有效的文本: 第 1 个字节 " + byte + " 不是有效的 UTF-8."
    cases = [(name, call, TypeError, text.format(BYTES_SUBJECT.get(name, subject)))
             for name, call, subject, _ in text_cases(bad) if name not in NOT_BYTES]
    assert refusals(context, cases) == []
    still_whole(context)


def test_refused_bytes_leave_no_key_behind(context):
    c = context
    order = c.insert()
    for call in (lambda: c.api.get_position(b"\xff"), lambda: c.api.cancel_order(b"\xff\xfe"),
                 lambda: c.maker.cancel(b"\xff"),
                 lambda: c.api.get_order().__setitem__(b"\xff", order)):
        with pytest.raises(TypeError, match="不是有效的 UTF-8"):
            call()
    c.api.wait_update()
    still_whole(c)
    assert b"\xff" not in [k.encode() for k in c.api.get_position().keys()]
    # Bytes that are UTF-8 still name a contract.
    assert c.api.get_quote(c.S.encode()) is c.quote


def test_numpy_integers_and_flags_as_numbers_are_taken(context):
    c = context
    order = c.insert(np.int64(2))
    assert order.volume_orign == 2
    assert len(c.api.get_kline_serial(c.S, np.int32(60), np.int16(10))) == 10
    assert c.sim.set_margin(c.S, np.float64(100.0)) == 100.0
    c.task.set_target_volume(np.int8(0))
    c.maker.set_market_maker(**MAKER, run_hedge=1, use_quote_command=np.bool_(False))
    for flag_value in (np.True_, False):
        c.new_api(disable_print=flag_value)
    c.api.wait_update()
    assert c.maker.status != "NOT_RUNNING"
