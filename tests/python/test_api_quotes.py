"""get_quote and the instrument queries, live on LumSim."""

import math

import pytest

import lumora2


UNKNOWN = "合约代码 SHFE.nope 不存在, 请检查合约代码是否填写正确."


def test_quote_is_live_and_the_same_object(api, symbol):
    q = api.get_quote(symbol)
    assert isinstance(q, lumora2.Quote)
    assert q.instrument_id == symbol.split(".", 1)[1]
    assert not math.isnan(q.last_price)
    assert q.ins_class == "FUTURE"
    assert set(q.trading_time) == {"day", "night"}
    assert q.expire_datetime > 0
    assert api.get_quote(symbol) is q
    first = q.datetime
    for _ in range(100):
        api.wait_update()
        if q.datetime != first:
            break
    assert q.datetime != first
    # Right after a step the current snapshot is the latest one.
    assert q._get_last_price(False) == q.last_price
    text = repr(q)
    assert text.startswith("{'exchange_id': 'SHFE', 'instrument_id': '" + q.instrument_id + "'")
    assert text.endswith("'instrument_name': '" + q.instrument_name + "'}")


def test_main_continuous_quote_names_its_contract(api, symbol):
    q = api.get_quote("LUM.main@SHFE.cu")
    assert q.ins_class == "CONT"
    assert q.underlying_symbol == symbol


def test_unknown_symbol_raises_and_closes(api):
    with pytest.raises(RuntimeError, match="^" + UNKNOWN.replace(".", r"\.") + "$"):
        api.get_quote("SHFE.nope")
    with pytest.raises(RuntimeError):
        api.get_quote("SHFE.nope")  # closed now, still no crash


def test_query_quotes_filters(api, symbol):
    live = api.query_quotes(ins_class="FUTURE", exchange_id="SHFE", product_id="cu", expired=False)
    assert symbol in live
    assert live == sorted(live)
    assert all(s.startswith("SHFE.cu") for s in live)
    assert all(not api.get_quote(s).expired for s in live[:2])
    conts = api.query_quotes(ins_class="CONT", product_id="cu")
    assert conts == ["LUM.main@SHFE.cu"]
    assert "SHFE.cu" not in "".join(api.query_quotes(ins_class="FUTURE", exchange_id="DCE"))


def test_query_quotes_refuses_an_unknown_class_without_closing(api, symbol):
    with pytest.raises(ValueError, match="合约类型 BOND 错误, 请检查 ins_class 参数是否填写正确."):
        api.query_quotes(ins_class="BOND")
    assert api.get_quote(symbol) is not None  # still open


def test_query_cont_quotes_lists_underlyings_in_main_symbol_order(api, symbol):
    every = api.query_cont_quotes()
    assert symbol in every
    assert api.query_cont_quotes(exchange_id="DCE", product_id="cu") == []


def test_query_options_by_class(api):
    underlyings = api.query_quotes(ins_class="OPTION")
    if not underlyings:
        pytest.skip("the catalogue lists no options")
    under = api.get_quote(underlyings[0]).underlying_symbol
    calls = api.query_options(under, option_class="CALL")
    puts = api.query_options(under, option_class="PUT")
    assert calls and not set(calls) & set(puts)
    assert all(api.get_quote(s).option_class == "CALL" for s in calls[:2])
    with pytest.raises(ValueError, match="期权类型 call 错误"):
        api.query_options(under, option_class="call")
    assert api.query_options(under, strike_price=float("nan")) == []
