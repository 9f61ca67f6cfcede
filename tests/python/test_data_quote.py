"""The data classes Quote and TradingStatus, read from nodes and records that the test
module makes."""

import math
import struct

import numpy
import pytest

import lumora2

NAN = float("nan")

FLOATS = [
    "last_price", "ask_price1", "ask_price2", "ask_price3", "ask_price4", "ask_price5",
    "bid_price1", "bid_price2", "bid_price3", "bid_price4", "bid_price5", "highest", "lowest",
    "open", "close", "average", "amount", "settlement", "upper_limit", "lower_limit",
    "pre_settlement", "pre_close", "price_tick", "strike_price", "margin", "commission",
]
INTS = [
    "ask_volume1", "ask_volume2", "ask_volume3", "ask_volume4", "ask_volume5", "bid_volume1",
    "bid_volume2", "bid_volume3", "bid_volume4", "bid_volume5", "volume", "open_interest",
    "pre_open_interest", "price_decs", "max_limit_order_volume", "max_market_order_volume",
    "delivery_year", "delivery_month",
]
TEXTS = ["exchange_id", "symbol", "instrument_id", "instrument_name", "product_id"]


def same(a, b):
    if isinstance(a, float) and math.isnan(a):
        return isinstance(b, float) and math.isnan(b)
    return type(a) is type(b) and a == b


def filled(testmod, record, seed):
    """An instrument record whose plain fields all differ from their defaults and from
    another seed's, so a read of the wrong snapshot or field shows."""
    fields = {name: seed + 0.25 + i for i, name in enumerate(FLOATS)}
    fields.update({name: seed * 100 + i + 1 for i, name in enumerate(INTS)})
    fields.update({name: f"{name}-{seed}" for name in TEXTS})
    fields.update(volume_multiple=seed + 10.0, expired=True, datetime=seed * 10**9)
    return record(testmod.Instrument, **fields)


# --- registration ---------------------------------------------------------------------------


@pytest.mark.parametrize(
    "name, kind",
    [("last_price", "float"), ("ask_volume1", "int"), ("symbol", "str"), ("expired", "bool"),
     ("trading_time", "dict"), ("datetime", "str"), ("expire_datetime", "float")],
)
def test_signature_texts(name, kind):
    assert vars(lumora2.Quote)[name].fget.__doc__.startswith(f"(self: lumora2.Quote) -> {kind}")
    if name not in ("trading_time", "expire_datetime"):
        twin = getattr(lumora2.Quote, "_get_" + name)
        assert twin.__doc__.startswith(f"_get_{name}(self: lumora2.Quote, arg0: bool) -> {kind}")


def test_class_surface_refusals(testmod):
    q = testmod.quote()
    with pytest.raises(TypeError, match="No constructor defined"):
        lumora2.Quote()
    with pytest.raises(AttributeError):
        q.last_price = 1.0
    with pytest.raises(AttributeError):
        q.my_note = "no instance dict"
    with pytest.raises(TypeError):
        len(q)
    for missing in ["ask_price6", "bid_volume6", "_get_expire_datetime", "_get_trading_time",
                    "_get_ins_class", "_get_last_exercise_datetime", "_get_option_class",
                    "_get_exercise_type", "__len__"]:
        assert not hasattr(q, missing), missing
    assert lumora2.Quote.__doc__ is None


def test_wrong_self_is_refused(testmod):
    status = testmod.trading_status("SHFE.cu2201")
    with pytest.raises(TypeError):
        lumora2.Quote.last_price.fget(status)
    with pytest.raises(TypeError):
        lumora2.Quote._get_last_price(status, True)
    with pytest.raises(TypeError):
        lumora2.Quote.__repr__(status)


# --- snapshot rules -------------------------------------------------------------------------


def test_empty_node_answers_defaults(testmod):
    q = testmod.quote()
    for name in FLOATS:
        assert math.isnan(getattr(q, name)), name
        assert math.isnan(getattr(q, "_get_" + name)(True)), name
        assert math.isnan(getattr(q, "_get_" + name)(False)), name
    for name in INTS:
        assert same(getattr(q, name), 0), name
        assert same(getattr(q, "_get_" + name)(True), 0), name
    for name in TEXTS:
        assert same(getattr(q, name), ""), name
        assert same(getattr(q, "_get_" + name)(False), ""), name
    assert same(q.volume_multiple, 0.0) and same(q._get_volume_multiple(True), 0.0)
    assert q.expired is False and q._get_expired(True) is False
    assert q.underlying_symbol == "" and q._get_underlying_symbol(False) == ""
    assert q.expire_datetime == 0.0 and math.isnan(q.last_exercise_datetime)
    assert q.trading_time == {}
    assert q.datetime == "1970-01-01 08:00:00.000000" == q._get_datetime(True)
    assert (q.ins_class, q.option_class, q.exercise_type) == ("", "CALL", "A")


def test_default_nan_is_the_positive_quiet_nan(testmod):
    q = testmod.quote()
    for value in (q.last_price, q._get_close(True), q.last_exercise_datetime):
        assert struct.pack(">d", value) == bytes.fromhex("7ff8000000000000")
    assert math.copysign(1.0, q.last_price) == 1.0


def test_properties_read_latest_and_twins_read_current_or_previous(testmod, record):
    q = testmod.quote(
        latest=filled(testmod, record, 3),
        current=filled(testmod, record, 2),
        previous=filled(testmod, record, 1),
    )
    for name in FLOATS + INTS + TEXTS + ["volume_multiple", "expired"]:
        want = {seed: getattr(filled(testmod, record, seed), name) for seed in (1, 2, 3)}
        assert same(getattr(q, name), want[3]), name
        assert same(getattr(q, "_get_" + name)(False), want[2]), name
        assert same(getattr(q, "_get_" + name)(True), want[1]), name
    assert q.datetime == "1970-01-01 08:00:03.000000"
    assert q._get_datetime(False) == "1970-01-01 08:00:02.000000"
    assert q._get_datetime(True) == "1970-01-01 08:00:01.000000"


def test_twins_never_fall_back_to_another_snapshot(testmod, record):
    full = filled(testmod, record, 5)
    fresh = testmod.quote(latest=full)  # put by the module, before any update step
    assert fresh.last_price == full.last_price
    assert math.isnan(fresh._get_last_price(False)) and fresh._get_symbol(False) == ""
    one_step = testmod.quote(latest=full, current=full)
    assert one_step._get_last_price(False) == full.last_price
    assert math.isnan(one_step._get_last_price(True)) and one_step._get_ask_volume1(True) == 0
    assert one_step._get_volume_multiple(True) == 0.0
    assert one_step._get_datetime(True) == "1970-01-01 08:00:00.000000"


def test_update_step_changes_the_same_object_in_place(testmod, record):
    q = testmod.quote(latest=record(testmod.Instrument, bid_price1=10.0))
    testmod.step(q)
    testmod.set_latest(q, record(testmod.Instrument, bid_price1=11.0))
    assert (q.bid_price1, q._get_bid_price1(False)) == (11.0, 10.0)
    testmod.step(q)
    assert (q.bid_price1, q._get_bid_price1(False), q._get_bid_price1(True)) == (11.0, 11.0, 10.0)
    testmod.set_latest(q, None)
    assert math.isnan(q.bid_price1) and q._get_bid_price1(False) == 11.0


@pytest.mark.parametrize(
    "flag, previous",
    [(True, True), (1, True), (2, True), (numpy.bool_(True), True), (-1.5, True),
     (False, False), (0, False), (0.0, False), (None, False), (numpy.bool_(False), False)],
)
def test_twin_flag_conversion(testmod, record, flag, previous):
    q = testmod.quote(
        current=record(testmod.Instrument, last_price=2.0),
        previous=record(testmod.Instrument, last_price=1.0),
    )
    assert q._get_last_price(flag) == (1.0 if previous else 2.0)


@pytest.mark.parametrize(
    "args, kwargs",
    [(("True",), {}), (([],), {}), (({},), {}), ((), {"prev": True}), ((), {}), ((True, True), {})],
)
def test_twin_refuses_other_arguments(testmod, args, kwargs):
    with pytest.raises(TypeError):
        testmod.quote()._get_last_price(*args, **kwargs)


def test_values_keep_width_sign_and_text(testmod, record):
    q = testmod.quote(
        latest=record(
            testmod.Instrument,
            ask_volume1=-1, bid_volume5=2147483647, volume=-1, open_interest=2147483647,
            instrument_name="铜2201", last_price=-0.0, highest=math.inf,
        )
    )
    assert (q.ask_volume1, q.bid_volume5, q.volume, q.open_interest) == (-1, 2147483647, -1,
                                                                         2147483647)
    assert q.instrument_name == "铜2201"
    assert math.copysign(1.0, q.last_price) == -1.0 and q.highest == math.inf
    assert q.max_limit_order_volume == 0 and q.max_market_order_volume == 0
    split = testmod.quote(latest=record(testmod.Instrument, max_limit_order_volume=500,
                                        max_market_order_volume=20))
    assert (split.max_limit_order_volume, split.max_market_order_volume) == (500, 20)


def test_invalid_utf8_text_raises_decode_error(testmod, record):
    q = testmod.quote(latest=record(testmod.Instrument, instrument_name=b"\xff\xfe", symbol="ok"))
    assert q.symbol == "ok"
    with pytest.raises(UnicodeDecodeError):
        q.instrument_name
    with pytest.raises(UnicodeDecodeError):
        repr(q)


def test_same_node_gives_the_same_object_while_alive(testmod):
    q = testmod.quote()
    assert testmod.same_node(q) is q


# --- computed properties --------------------------------------------------------------------


def test_current_only_properties_ignore_latest(testmod, record):
    latest = record(
        testmod.Instrument, ins_class=2, option_class=2, exercise_type=2, expire_datetime=10**9,
        last_exercise_datetime=10**9, trading_time_day=[["09:00:00", "10:15:00"]],
        datetime=1640934000250000099,
    )
    q = testmod.quote(latest=latest)
    assert (q.ins_class, q.option_class, q.exercise_type) == ("", "CALL", "A")
    assert q.expire_datetime == 0.0 and math.isnan(q.last_exercise_datetime)
    assert q.trading_time == {}
    assert q.datetime == "2021-12-31 15:00:00.250000"
    testmod.step(q)
    assert (q.ins_class, q.option_class, q.exercise_type) == ("FUTURE", "PUT", "E")
    assert q.expire_datetime == 1.0 and q.last_exercise_datetime == 1.0
    assert q.trading_time == {"day": [["09:00:00", "10:15:00"]], "night": []}


@pytest.mark.parametrize(
    "code, text",
    [(1, "CONT"), (2, "FUTURE"), (4, "OPTION"), (8, "COMBINE"), (16, "INDEX"), (64, "STOCK"),
     (3, "Unknown ProductClass_Type"), (0, "Unknown ProductClass_Type"),
     (32, "Unknown ProductClass_Type"), (256, "Unknown ProductClass_Type")],
)
def test_ins_class_texts(testmod, record, code, text):
    assert testmod.quote(current=record(testmod.Instrument, ins_class=code)).ins_class == text


@pytest.mark.parametrize("code, option_class, exercise_type",
                         [(2, "PUT", "E"), (1, "CALL", "A"), (0, "CALL", "A"), (-1, "CALL", "A")])
def test_option_class_and_exercise_type(testmod, record, code, option_class, exercise_type):
    q = testmod.quote(current=record(testmod.Instrument, option_class=code, exercise_type=code))
    assert (q.option_class, q.exercise_type) == (option_class, exercise_type)


def test_expire_and_exercise_seconds(testmod, record):
    q = testmod.quote(current=record(testmod.Instrument, expire_datetime=1_500_000_000,
                                     last_exercise_datetime=0))
    assert q.expire_datetime == 1.5 and q.last_exercise_datetime == 0.0


def test_trading_time_periods(testmod, record):
    q = testmod.quote(current=record(
        testmod.Instrument,
        trading_time_day=[["09:00:00", "10:15:00"], ["10:30:00", "11:30:00", "spare"]],
        trading_time_night=[["21:00:00", "25:00:00"], ["22:00:00"]],
    ))
    first = q.trading_time
    assert first == {
        "day": [["09:00:00", "10:15:00"], ["10:30:00", "11:30:00"]],
        # A period without its end text reads "" rather than past the end.
        "night": [["21:00:00", "25:00:00"], ["22:00:00", ""]],
    }
    assert list(first) == ["day", "night"]
    first["day"].clear()
    assert len(q.trading_time["day"]) == 2  # a new dict at every read
    bare = testmod.quote(current=record(testmod.Instrument))
    assert bare.trading_time == {"day": [], "night": []}
    bad = testmod.quote(current=record(testmod.Instrument, trading_time_day=[[b"\xff", "x"]]))
    with pytest.raises(RuntimeError, match="Could not allocate string object!"):
        bad.trading_time


def test_underlying_symbol_follows_the_link(testmod, record):
    main = testmod.quote(
        latest=record(testmod.Instrument, symbol="SHFE.cu2202"),
        current=record(testmod.Instrument, symbol="SHFE.cu2201"),
    )
    link = record(testmod.Instrument, symbol="LUM.main@SHFE.cu", underlying=main)
    cont = testmod.quote(latest=link, current=link, previous=link)
    # The property reads the linked node's current, the twins its latest.
    assert cont.underlying_symbol == "SHFE.cu2201"
    assert cont._get_underlying_symbol(False) == "SHFE.cu2202"
    assert cont._get_underlying_symbol(True) == "SHFE.cu2202"
    assert testmod.quote(latest=link)._get_underlying_symbol(False) == ""
    unlinked = record(testmod.Instrument, symbol="SHFE.cu2201")
    plain = testmod.quote(latest=unlinked, current=unlinked, previous=unlinked)
    assert (plain.underlying_symbol, plain._get_underlying_symbol(True),
            plain._get_underlying_symbol(False)) == ("", "", "")
    empty_target = testmod.quote()
    dangling = record(testmod.Instrument, underlying=empty_target)
    assert testmod.quote(current=dangling).underlying_symbol == ""


def test_datetime_texts(testmod, record):
    q = testmod.quote(
        latest=record(testmod.Instrument, datetime=1640934000250000099),
        current=record(testmod.Instrument, datetime=-1),
    )
    assert q.datetime == "2021-12-31 15:00:00.250000"
    assert q._get_datetime(False) == "1970-01-01 07:59:59.999999"
    assert q._get_datetime(True) == "1970-01-01 08:00:00.000000"


# --- text form ------------------------------------------------------------------------------


def test_repr_of_an_empty_node(testmod):
    text = repr(testmod.quote())
    assert text.startswith("{'exchange_id': '', 'instrument_id': '', 'last_price': nan, ")
    assert text.endswith("'lower_limit': nan, 'instrument_name': ''}")
    assert text.count("nan") == 32 and "-nan" not in text
    assert str(testmod.quote()) == text


def test_repr_field_order_and_values(testmod, record):
    r = record(
        testmod.Instrument, exchange_id="SHFE", instrument_id="cu2201", symbol="SHFE.cu2201",
        instrument_name="铜'2201\\", last_price=71400.0, ask_price1=0.5, ask_volume1=0,
        ask_volume2=999999, ask_volume3=1000000, bid_price1=3.14159265, bid_price2=1.0,
        bid_price3=0.00005, bid_price4=-0.0, bid_price5=math.inf, highest=2345678.5,
        lowest=0.987654321, volume=12, open_interest=-3, price_tick=10.0,
    )
    q = testmod.quote(latest=r)
    assert repr(q) == (
        "{'exchange_id': 'SHFE', 'instrument_id': 'cu2201', 'last_price': 71400, "
        "'ask_price1': 0.5, 'ask_price2': nan, 'ask_price3': nan, 'ask_price4': nan, "
        "'ask_price5': nan, 'ask_volume1': 0, 'ask_volume2': 999999, 'ask_volume3': 1e+06, "
        "'ask_volume4': 0, 'ask_volume5': 0, 'bid_price1': 3.14159, 'bid_price2': 1, "
        "'bid_price3': 5e-05, 'bid_price4': -0, 'bid_price5': inf, 'bid_volume1': 0, "
        "'bid_volume2': 0, 'bid_volume3': 0, 'bid_volume4': 0, 'bid_volume5': 0, "
        "'highest': 2.34568e+06, 'lowest': 0.987654, 'open': nan, 'close': nan, "
        "'average': nan, 'volume': 12, 'amount': nan, 'open_interest': -3, "
        "'settlement': nan, 'upper_limit': nan, 'lower_limit': nan, "
        "'instrument_name': '铜'2201\\'}"
    )
    assert str(q) == repr(q) and "\n" not in repr(q)


# --- TradingStatus ----------------------------------------------------------------------------

def test_trading_status_has_no_constructor():
    with pytest.raises(TypeError, match="No constructor defined"):
        lumora2.TradingStatus()


def test_trading_status_reads_the_shared_record(testmod):
    status = testmod.trading_status("SHFE.cu2201")
    assert (status.symbol, status.trade_status) == ("SHFE.cu2201", "")
    testmod.set_trade_status(status, "CONTINOUS")
    assert status.trade_status == "CONTINOUS"
    assert testmod.same_status(status) is status
    assert repr(status).startswith("<lumora2.TradingStatus object at 0x")
    with pytest.raises(TypeError):
        len(status)
    with pytest.raises(AttributeError):
        status._get_trade_status
    with pytest.raises(AttributeError):
        status.trade_status = "NOTRADING"
    with pytest.raises(TypeError):
        lumora2.TradingStatus.symbol.fget(testmod.quote())
    testmod.set_trade_status(status, b"\xff")
    with pytest.raises(UnicodeDecodeError):
        status.trade_status


def test_datetime_text_ignores_the_machine_zone(testmod, run_python):
    folder = str(__import__("pathlib").Path(testmod.__file__).parent)
    done = run_python(f"""
        import sys, time
        time.tzset()
        sys.path.insert(0, {folder!r})
        import lumora2, lumora2_testmod as t
        r = t.Instrument()
        r.datetime = 1640934000250000099
        print(t.quote(latest=r).datetime)
    """, TZ="America/New_York")
    assert done.returncode == 0, done.stderr
    assert done.stdout.strip() == "2021-12-31 15:00:00.250000"
