"""The data class Account (the funds of an account), read from nodes that the test module
makes."""

import math

import pytest

import lumora2
from data_class_tables import ACCOUNT, props

FLOATS = [row.name for row in props(ACCOUNT) if row.name not in ("currency", "investor_id")]
TEXT_KEYS = ["pre_balance", "balance", "available", "float_profit", "position_profit",
             "close_profit", "frozen_margin", "margin", "frozen_commission", "commission",
             "frozen_premium", "premium", "deposit", "withdraw", "risk_ratio", "market_value"]


def test_empty_account(testmod):
    a = testmod.account()
    for name in FLOATS:
        assert math.isnan(getattr(a, name)), name
        assert math.isnan(getattr(a, "_get_" + name)(True)), name
        assert math.isnan(getattr(a, "_get_" + name)(False)), name
    assert (a.currency, a._get_currency(True), a.investor_id, a._get_investor_id(True)) == (
        "CNY", "CNY", "", "")
    assert len(a) == 1
    assert repr(a) == ("{'currency': 'CNY', " + ", ".join(f"'{k}': nan" for k in TEXT_KEYS)
                       + ", 'investor_id': ''}")
    with pytest.raises(TypeError, match="No constructor defined"):
        lumora2.Account()
    with pytest.raises(AttributeError):
        a.balance = 0
    with pytest.raises(TypeError):
        a._get_balance()


def test_account_values_and_text(testmod, record):
    fields = {name: 1000.0 + i for i, name in enumerate(TEXT_KEYS)}
    fields.update(client_equity=7.0, balance=10000000.0, available=9000000.5)
    latest = record(testmod.Account, user_id="A0001", investor_id="other", currency="USD",
                    **fields)
    a = testmod.account(latest=latest, current=record(testmod.Account, balance=5.0))
    assert a.balance == 10000000.0 == a.ctp_balance
    assert a.available == 9000000.5 == a.ctp_available
    assert a.client_equity == 7.0 and a.investor_id == "A0001" and a.currency == "USD"
    assert (a._get_balance(False), a._get_ctp_balance(False)) == (5.0, 5.0)
    assert math.isnan(a._get_balance(True))
    values = ", ".join(f"'{k}': {fields[k]:.6f}" for k in TEXT_KEYS)
    assert repr(a) == "{'currency': 'USD', " + values + ", 'investor_id': 'A0001'}"
    assert "'balance': 10000000.000000" in repr(a) and "client_equity" not in repr(a)
    assert str(a) == repr(a)
