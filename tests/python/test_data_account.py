import math

import pytest

import lumora2

ACCOUNT_TABLE = [
    ("currency", " 币种."),
    ("pre_balance", "昨日账户权益(不包含期权)."),
    ("balance", "账户权益."),
    ("client_equity", "客户权益."),
    ("available", "可用资金（可用资金 = 账户权益 - 冻结保证金 - 保证金 - 冻结权利金 - 冻结手续费 - 期权市值）."),
    ("float_profit", "浮动盈亏."),
    ("position_profit", "持仓盈亏."),
    ("close_profit", "本交易日内平仓盈亏."),
    ("frozen_margin", "冻结保证金."),
    ("margin", "保证金占用."),
    ("frozen_commission", "冻结手续费."),
    ("commission", "本交易日内交纳的手续费."),
    ("frozen_premium", "冻结权利金."),
    ("premium", "权利金."),
    ("deposit", "入金金额."),
    ("withdraw", "出金金额."),
    ("risk_ratio", "风险度."),
    ("market_value", "期权市值."),
    ("ctp_balance", "期货公司返回的balance."),
    ("ctp_available", "期货公司返回的available."),
    ("investor_id", "投资者帐号."),
]
FLOATS = [name for name, _ in ACCOUNT_TABLE if name not in ("currency", "investor_id")]
TEXT_KEYS = ["pre_balance", "balance", "available", "float_profit", "position_profit",
             "close_profit", "frozen_margin", "margin", "frozen_commission", "commission",
             "frozen_premium", "premium", "deposit", "withdraw", "risk_ratio", "market_value"]


def test_account_registration():
    expected = []
    for name, _ in ACCOUNT_TABLE:
        expected += [name, "_get_" + name]
    expected += ["__len__", "__repr__"]
    own = [n for n in vars(lumora2.Account)
           if n in ("__len__", "__repr__") or not n.startswith(("__", "_pybind11"))]
    assert own == expected
    for name, doc in ACCOUNT_TABLE:
        assert getattr(lumora2.Account, name).__doc__ == doc
    assert lumora2.Account._get_currency.__doc__.startswith(
        "_get_currency(self: lumora2.Account, arg0: bool) -> str")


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
