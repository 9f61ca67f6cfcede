"""What the module's registration guarantees for every class: each method of an object that
uses a library API object runs in its turn, and no refused call answers with pybind11's list
of signatures."""
import datetime as dt
import inspect
import re

import pytest

import lumora2
from lumora2 import (LumApi, LumAuth, LumBacktest, LumMarketMaker, LumPaper, LumPaperStock,
                     LumSim, TargetPosTask)

# Classes whose objects never reach a library API object: data objects and maps reading
# records, the login and account classes without methods, the backtest window, module imports.
NO_API_OBJECT = {
    "Quote", "TradingStatus", "Order", "Orders", "Trade", "Trades", "Account", "Position",
    "Positions", "SecurityAccount", "SecurityPosition", "SecuritiesOrder", "SecuritiesTrade",
    "LumAuth", "LumUser", "LumAccount", "LumPaper", "LumPaperStock", "LumCtp", "LumRohon",
    "LumBacktest", "ta", "lumdatetime", "tafunc", "KeysView", "ValuesView", "ItemsView",
}
# Constructors of an object no other thread can reach yet.
NEW_OBJECT = {("LumApi", "__init__"), ("LumSim", "__init__")}


def module_classes():
    return {name: cls for name, cls in vars(lumora2).items()
            if isinstance(cls, type) and not issubclass(cls, BaseException)}


def members(cls):
    """Names of the class's own methods, constructor and properties."""
    return sorted(name for name, value in vars(cls).items()
                  if not name.startswith("_pybind11")
                  and (inspect.isroutine(value) or isinstance(value, property)))


def test_every_method_of_an_api_object_runs_in_its_turn():
    """The one registrar that takes the turn lists what it registered; anything else on such a
    class was registered around it, and a helper thread would run it beside an update step."""
    in_turn = {name: set(methods) for name, methods in lumora2._methods_in_turn.items()}
    classes = module_classes()
    assert set(in_turn) == {"LumApi", "LumSim", "LumMarketMaker", "TargetPosTask"}
    # A new class must say which it is.
    assert set(classes) - set(in_turn) - NO_API_OBJECT == set()
    for name in in_turn:
        outside = {m for m in members(classes[name]) if (name, m) not in NEW_OBJECT}
        assert outside - in_turn[name] == set(), name


def refusal_messages():
    """Every function of every class, called with too many arguments and an unknown keyword,
    and with a receiver of the wrong type: (where, message) of what each raised."""
    for class_name, cls in module_classes().items():
        for name in members(cls):
            function = getattr(cls, name)
            if isinstance(function, property):
                function = function.fget
            for args, kwargs in [([object()] * 12, {"bogus": 1}), ([object()], {})]:
                try:
                    function(*args, **kwargs)
                except Exception as raised:  # noqa: BLE001 (the text is checked)
                    yield f"{class_name}.{name}{len(args)}", str(raised)
                else:
                    yield f"{class_name}.{name}{len(args)}", "nothing raised"


def test_no_refused_call_answers_with_the_signature_dump():
    dumps = [(where, text) for where, text in refusal_messages()
             if "incompatible function arguments" in text or "Invoked with" in text
             or "incompatible constructor arguments" in text]
    assert dumps == []


COUNT_OR_KEYWORD = "{call}() 的参数不符: 传入 ({given}), 应为 {signature}."


def type_text(argument, expected, got):
    return f"参数 {argument} 的类型必须为 {expected}, 而不是 {got}."


INT32 = "int (32 位整数)"
DATES = "datetime.date 或 datetime.datetime"


def refused_calls(api, symbol, auth):
    """(name, call, text): calls refused by the registration's own checks; a text of None is a
    refusal naming the call and its signature."""
    quote = api.get_quote(symbol)
    sim = LumSim()
    LumApi(sim, auth=auth, disable_print=True).close()
    mm = LumMarketMaker(api, symbol)
    task = TargetPosTask(api, symbol)
    return [
        ("LumSim('abc')", lambda: LumSim("abc"), type_text("init_balance", "float", "str")),
        ("LumSim(account_id=5)", lambda: LumSim(account_id=5),
         type_text("account_id", "str", "int")),
        ("LumPaper('x')", lambda: LumPaper("x"),
         type_text("default_trading_unit", INT32, "str")),
        ("LumPaper(1.5)", lambda: LumPaper(1.5),
         type_text("default_trading_unit", INT32, "float")),
        ("LumPaperStock('x')", lambda: LumPaperStock("x"),
         type_text("default_trading_unit", INT32, "str")),
        ("LumAuth()", lambda: LumAuth(), COUNT_OR_KEYWORD.format(
            call="LumAuth", given="", signature="LumAuth(user_name: str, password: str)")),
        ("LumAuth(1, 2)", lambda: LumAuth(1, 2), type_text("user_name", "str", "int")),
        ("LumMarketMaker(None, s)", lambda: LumMarketMaker(None, symbol),
         type_text("api", "LumApi", "NoneType")),
        ("LumMarketMaker(api, 5)", lambda: LumMarketMaker(api, 5),
         type_text("symbol", "str", "int")),
        ("mm.cancel(5)", lambda: mm.cancel(5), type_text("reason", "str", "int")),
        ("mm.set_market_maker(5)", lambda: mm.set_market_maker(5), COUNT_OR_KEYWORD.format(
            call="LumMarketMaker.set_market_maker", given="5",
            signature="set_market_maker(self: lumora2.LumMarketMaker, **kwargs) -> None")),
        ("TargetPosTask(None, s)", lambda: TargetPosTask(None, symbol),
         type_text("api", "LumApi", "NoneType")),
        ("TargetPosTask(api, 123)", lambda: TargetPosTask(api, 123),
         type_text("symbol", "str", "int")),
        ("set_target_volume(1.5)", lambda: task.set_target_volume(1.5),
         type_text("volume", INT32, "float")),
        ("set_target_volume('3')", lambda: task.set_target_volume("3"),
         type_text("volume", INT32, "str")),
        ("set_target_volume(None)", lambda: task.set_target_volume(None),
         type_text("volume", INT32, "NoneType")),
        ("set_target_volume(2**31)", lambda: task.set_target_volume(2**31),
         f"参数 volume 的类型必须为 {INT32}, 2147483648 超出其范围 (-2147483648 到 2147483647)."),
        ("sim.set_margin(s, 'x')", lambda: sim.set_margin(symbol, "x"),
         type_text("margin", "float", "str")),
        ("api.is_changing(q, 5)", lambda: api.is_changing(quote, 5),
         type_text("key", "str 或 list", "int")),
        ("api.is_changing(q, tuple)", lambda: api.is_changing(quote, ("last_price",)),
         type_text("key", "str 或 list", "tuple")),
        ("get_quote(s, 1)", lambda: api.get_quote(symbol, 1), COUNT_OR_KEYWORD.format(
            call="LumApi.get_quote", given=f"{symbol!r}, 1",
            signature="get_quote(self: lumora2.LumApi, symbol: str) -> lumora2.Quote")),
        ("insert_order(..., foo=1)",
         lambda: api.insert_order(symbol, "BUY", "OPEN", 1, foo=1), COUNT_OR_KEYWORD.format(
             call="LumApi.insert_order", given=f"{symbol!r}, 'BUY', 'OPEN', 1, foo=1",
             signature="insert_order(self: lumora2.LumApi, symbol: str = '', direction: str = "
                       "'', offset: str = '', volume: int = 0, limit_price: object = None, "
                       "trading_unit: int = 0) -> lumora2.Order")),
        ("get_position(None)", lambda: api.get_position(None),
         type_text("symbol", "str", "NoneType")),
        ("get_order(None)", lambda: api.get_order(None), type_text("order_id", "str", "NoneType")),
        ("get_trade(None)", lambda: api.get_trade(None), type_text("trade_id", "str", "NoneType")),
        ("get_trade(1.5)", lambda: api.get_trade(1.5), type_text("trading_unit", INT32, "float")),
        ("get_order(unit past 32 bits)", lambda: api.get_order(2**40),
         f"参数 trading_unit 的类型必须为 {INT32}, 1099511627776 超出其范围 "
         "(-2147483648 到 2147483647)."),
        ("LumBacktest('a', 'b')", lambda: LumBacktest("a", "b"),
         type_text("start_dt", DATES, "str")),
        ("insert_order(1, 2, 3)", lambda: api.insert_order(1, 2, 3),
         type_text("symbol", "str", "int")),
        ("is_changing(obj=q)", lambda: api.is_changing(obj=quote), None),
        ("LumApi.get_quote(5, s)", lambda: LumApi.get_quote(5, symbol), None),
    ]


def test_refused_calls_name_the_argument_or_the_signature(api, symbol, lum_user):
    failures = []
    for name, call, text in refused_calls(api, symbol, lum_user):
        try:
            call()
            failures.append(f"{name}: nothing raised")
        except TypeError as raised:
            if text is None:
                if "incompatible" in str(raised) or "的参数不符: 传入 (" not in str(raised):
                    failures.append(f"{name}: {raised}")
            elif str(raised) != text:
                failures.append(f"{name}: {raised}")
        except Exception as raised:  # noqa: BLE001 (reported below)
            failures.append(f"{name}: {raised!r}")
    assert failures == []
    # The API is still open.
    assert api.get_quote(symbol).instrument_id in symbol


def test_help_lists_the_account_kind_methods_as_the_others():
    """The six names that answer by account kind show the futures methods in help(LumApi)."""
    import pydoc
    text = pydoc.render_doc(LumApi, renderer=pydoc.plaintext)
    for name in ["get_account", "get_order", "get_trade", "get_position", "insert_order",
                 "cancel_order"]:
        assert f" |  {name}(...)\n" in text, name
        assert f" |  {name}(...) from" not in text, name


def test_help_names_python_classes_never_cpp_types():
    """A signature names each class as Python knows it (TargetPosTask's api: lumora2.LumApi)."""
    import pydoc
    cpp_names = {name: [line.strip() for line in pydoc.render_doc(cls, renderer=pydoc.plaintext)
                        .splitlines() if re.search(r"\w::\w", line)]
                 for name, cls in module_classes().items()}
    assert {name: lines for name, lines in cpp_names.items() if lines} == {}
    assert "api: lumora2.LumApi" in TargetPosTask.__init__.__doc__


def test_help_names_the_types_arguments_take():
    """An int or float argument shows as int or float, as the signature texts give it, not as
    the number protocols of the binding library."""
    import pydoc
    protocols = {name: [line.strip() for line in pydoc.render_doc(cls, renderer=pydoc.plaintext)
                        .splitlines() if "typing.Supports" in line]
                 for name, cls in module_classes().items()}
    assert {name: lines for name, lines in protocols.items() if lines} == {}
    assert LumApi.insert_order.__doc__.splitlines()[0] == (
        "insert_order(self: lumora2.LumApi, symbol: str = '', direction: str = '', offset: str = "
        "'', volume: int = 0, limit_price: object = None, trading_unit: int = 0) -> lumora2.Order")
    assert "init_balance: float = 10000000.0" in lumora2.LumSim.__init__.__doc__
