"""The account kinds LumAuth, LumAccount, LumPaper, LumPaperStock, LumSim, LumCtp and
LumRohon: their signatures and docstrings, their arguments and their logins."""

import inspect
import math

import pytest

import lumora2
from conftest import USER_NAME, USER_PASSWORD

EMPTY_CREDENTIALS = "用户权限认证失败, 用户名或密码不能为空, 请输入正确的科凡账户信息."
UNIT_ERROR = "交易单元指定错误, 交易单元仅支持 1 - 99 中的数字类型."

ACCOUNT_KINDS = [
    lumora2.LumAccount,
    lumora2.LumPaper,
    lumora2.LumPaperStock,
    lumora2.LumSim,
    lumora2.LumCtp,
    lumora2.LumRohon,
]


def test_auth_logs_in_a_user_of_the_store(lum_user):
    assert isinstance(lumora2.LumAuth(USER_NAME, USER_PASSWORD), lumora2.LumAuth)
    assert isinstance(lumora2.LumAuth(user_name=USER_NAME, password=USER_PASSWORD),
                      lumora2.LumAuth)


@pytest.mark.parametrize("name, password, message", [
    ("", "secret-1", EMPTY_CREDENTIALS),
    ("someone", "", EMPTY_CREDENTIALS),
    (USER_NAME, "secret-2", "用户权限认证失败. 用户名或密码错误"),
    ("nobody@example.com", USER_PASSWORD, "用户权限认证失败. 用户名或密码错误"),
])
def test_auth_refusals(lum_user, name, password, message):
    with pytest.raises(ValueError) as raised:
        lumora2.LumAuth(name, password)
    assert str(raised.value) == message
    if password:
        assert password not in str(raised.value)


def test_auth_needs_both_texts():
    with pytest.raises(TypeError):
        lumora2.LumAuth("only-a-name")


@pytest.mark.parametrize("cls, signature", [
    (lumora2.LumAuth, "(self, user_name: str, password: str) -> None"),
    (lumora2.LumAccount, "(self, broker_id: str, account_id: str, password: str, "
                         "default_trading_unit: {int} = 0, _td_url: str = '') -> None"),
    (lumora2.LumPaper, "(self, default_trading_unit: {int} = 0, _td_url: str = '') -> None"),
    (lumora2.LumPaperStock, "(self, default_trading_unit: {int} = 0, _td_url: str = '') -> None"),
    (lumora2.LumSim, "(self, init_balance: {float} = 10000000.0, account_id: str = '') -> None"),
    (lumora2.LumCtp, "(self, td_url: str = '', broker_id: str = '', app_id: str = '', "
                     "auth_code: str = '', user_name: str = '', password: str = '', "
                     "default_trading_unit: {int} = 0) -> None"),
    (lumora2.LumRohon, "(self, td_url: str = '', broker_id: str = '', app_id: str = '', "
                       "auth_code: str = '', user_name: str = '', password: str = '', "
                       "default_trading_unit: {int} = 0) -> None"),
])
def test_constructor_signatures(cls, signature):
    first_line = cls.__init__.__doc__.splitlines()[0]
    expected = "__init__" + signature.replace("(self", f"(self: lumora2.{cls.__name__}")
    # The types the arguments take, not the number protocols of the binding library.
    assert first_line == expected.format(int="int", float="float")


@pytest.mark.parametrize("method, signature", [
    ("set_margin", "(self: lumora2.LumSim, symbol: str, margin: {float}) -> float"),
    ("get_margin", "(self: lumora2.LumSim, symbol: str) -> float"),
    ("set_commission", "(self: lumora2.LumSim, symbol: str, commission: {float}) -> float"),
    ("get_commission", "(self: lumora2.LumSim, symbol: str) -> float"),
])
def test_sim_method_signatures(method, signature):
    doc = getattr(lumora2.LumSim, method).__doc__
    assert doc.splitlines()[0] == method + signature.format(float="float")


@pytest.mark.parametrize("cls, summary", [
    (lumora2.LumAuth, "用户认证类, 使用科凡账户进行认证授权, 科凡账户可以通过"),
    (lumora2.LumAccount, "律摩2实盘类,  通过中继服务器接入券商柜台."),
    (lumora2.LumPaper, "律摩2 纸盘模拟交易类, 纸盘模拟账户与科凡账户相匹配, 该账户的信息在纸盘PC、"
                       "纸盘App、律摩和律摩2不同产品之间也是同步的."),
    (lumora2.LumPaperStock, "律摩2 纸盘股票模拟交易类, 纸盘模拟账户与科凡账户相匹配"),
    (lumora2.LumSim, "律摩2模拟交易类."),
    (lumora2.LumCtp, "律摩2 实盘(直连CTP)账户类."),
    (lumora2.LumRohon, "律摩2 融航资管账户类."),
])
def test_docstrings_on_init(cls, summary):
    assert cls.__doc__ is None
    doc = cls.__init__.__doc__
    # After the signature line: a blank first line, then six-space indented text.
    body = doc.split("\n", 2)[2]
    assert body.startswith(" \n      " + summary)
    assert "\n      Args:\n" in body


def test_help_shows_the_sim_docstrings():
    text = inspect.getdoc(lumora2.LumSim.__init__) + "".join(
        inspect.getdoc(getattr(lumora2.LumSim, name))
        for name in ("set_margin", "get_margin", "set_commission", "get_commission"))
    for line in ("该类实现了一个本地的模拟账户，并且在内部完成撮合交易",
                 "init_balance (float): [可选]初始资金, 默认为 1000 万",
                 "account_id (str): [可选]帐号, 默认为 LUMSIM",
                 "设置指定合约模拟交易的每手保证金。", "获取指定合约模拟交易的每手保证金。",
                 "设置指定合约模拟交易的每手手续费。", "获取指定合约模拟交易的每手手续费。",
                 "symbol (str): 合约代码 (只支持期货合约)", "sim.set_margin(\"SHFE.cu2201\", 26000)"):
        assert line in text


def test_every_kind_builds_with_its_defaults():
    accounts = [lumora2.LumAccount("B1", "8001", "pw"), lumora2.LumPaper(),
                lumora2.LumPaperStock(), lumora2.LumSim(), lumora2.LumCtp(), lumora2.LumRohon()]
    for account in accounts:
        assert isinstance(account, lumora2.LumUser)
    assert [type(a) for a in accounts] == ACCOUNT_KINDS


@pytest.mark.parametrize("make", [
    lambda unit: lumora2.LumAccount("B1", "8001", "pw", unit),
    lambda unit: lumora2.LumPaper(unit),
    lambda unit: lumora2.LumPaperStock(default_trading_unit=unit),
    lambda unit: lumora2.LumCtp(default_trading_unit=unit),
    lambda unit: lumora2.LumRohon(default_trading_unit=unit),
])
def test_default_trading_unit(make, lum_home):
    for unit in (0, 1, 99):
        make(unit)
    assert (lum_home / ".lumora2" / "data").is_dir()
    for unit in (100, -1, 1000):
        with pytest.raises(ValueError) as raised:
            make(unit)
        assert str(raised.value) == UNIT_ERROR


def test_unit_zero_makes_no_data_folder(lum_home):
    lumora2.LumPaper(0)
    assert not (lum_home / ".lumora2").exists()


@pytest.mark.parametrize("call", [
    lambda: lumora2.LumUser(),
    lambda: lumora2.LumAccount("B1", "8001"),
    lambda: lumora2.LumPaper(1.0),
    lambda: lumora2.LumSim("many"),
    lambda: lumora2.LumCtp(td_url=1),
])
def test_wrong_arguments_raise_type_error(call):
    with pytest.raises(TypeError):
        call()


def test_sim_arguments():
    lumora2.LumSim(5000000)
    lumora2.LumSim(init_balance=12000000.5, account_id="x")
    lumora2.LumSim(account_id="x")
    for bad in (math.nan, math.inf, -1.0):
        with pytest.raises(ValueError):
            lumora2.LumSim(bad)


@pytest.mark.parametrize("call", [
    lambda sim: sim.set_margin("SHFE.cu2201", 26000),
    lambda sim: sim.get_margin(symbol="SHFE.cu2201"),
    lambda sim: sim.set_commission(symbol="SHFE.cu2201", commission=50),
    lambda sim: sim.get_commission("SHFE.cu2201"),
])
def test_sim_rates_need_a_connected_api(call):
    with pytest.raises(RuntimeError, match="尚未被 LumApi 登录"):
        call(lumora2.LumSim())


LIVE_KINDS = [
    (lambda: lumora2.LumCtp("tcp://127.0.0.1:1", "9999", "app", "code", "u1", "p1"),
     "tcp://127.0.0.1:1"),
    (lambda: lumora2.LumRohon("tcp://127.0.0.1:2", "9999", "app", "code", "u2", "p2"),
     "tcp://127.0.0.1:2"),
]


@pytest.mark.parametrize("make, front", LIVE_KINDS)
def test_live_counters_are_refused_offline_with_their_front(make, front, lum_user):
    with pytest.raises(RuntimeError) as failure:
        lumora2.LumApi(make(), auth=lum_user, disable_print=True)
    assert str(failure.value) == ("用户登录失败, 无法连接交易前置 " + front +
                                  ", 本地交易库只提供模拟账户")


@pytest.mark.parametrize("make, front", LIVE_KINDS)
def test_live_counters_log_in_when_simulated(make, front, lum_user, monkeypatch):
    monkeypatch.setenv("LUMORA2_SIM_COUNTERS", "1")
    api = lumora2.LumApi(make(), auth=lum_user, disable_print=True)
    try:
        assert api.get_account().balance == 10000000.0
    finally:
        api.close()


def test_paper_account_logs_in_against_the_library(lum_user):
    api = lumora2.LumApi(lumora2.LumPaper(), auth=lum_user, disable_print=True)
    try:
        assert api.get_account().balance == 10000000.0
    finally:
        api.close()


def test_sim_rates_round_trip_and_reach_the_orders(lum_user):
    sim = lumora2.LumSim()
    api = lumora2.LumApi(sim, auth=lum_user, disable_print=True)
    try:
        symbol = api.query_cont_quotes(exchange_id="SHFE", product_id="cu")[0]
        q = api.get_quote(symbol)
        # Nothing set: the instrument's own rates.
        assert sim.get_margin(symbol) == q.margin
        assert sim.get_commission(symbol) == q.commission
        assert sim.set_margin(symbol, 26000) == 26000
        assert sim.set_commission(symbol, 50) == 50
        assert (sim.get_margin(symbol), sim.get_commission(symbol)) == (26000, 50)
        # A limit at the upper limit fills at once, wherever the price went since.
        order = api.insert_order(symbol, "BUY", "OPEN", 2, limit_price=q.upper_limit)
        for _ in range(50):
            if order.status == "FINISHED":
                break
            api.wait_update()
        api.wait_update()
        assert api.get_position(symbol).margin == 2 * 26000
        assert api.get_account().commission == 2 * 50
    finally:
        api.close()
    with pytest.raises(RuntimeError, match="已关闭"):
        sim.set_margin(symbol, 1)


def test_sim_rates_refuse_negative_and_non_finite_values(lum_user):
    sim = lumora2.LumSim()
    api = lumora2.LumApi(sim, auth=lum_user, disable_print=True)
    try:
        symbol = api.query_cont_quotes(exchange_id="SHFE", product_id="cu")[0]
        before = (sim.get_margin(symbol), sim.get_commission(symbol))
        for setter, rate in ((sim.set_margin, "保证金"), (sim.set_commission, "手续费")):
            for bad in (-1.0, -1e9, math.nan, math.inf, -math.inf):
                with pytest.raises(ValueError) as refused:
                    setter(symbol, bad)
                assert str(refused.value) == \
                    f"{symbol} 的{rate}必须为非负的有限数值, 而不是 {bad!r}.", (setter.__name__, bad)
        # Nothing reached the library; zero is a rate like any other.
        assert (sim.get_margin(symbol), sim.get_commission(symbol)) == before
        assert sim.set_commission(symbol, 0) == 0
        assert sim.get_commission(symbol) == 0
    finally:
        api.close()


@pytest.mark.parametrize("symbol", ["SSE.600000", "LUM.main@DCE.m", "LUM.index@DCE.m"])
def test_sim_rates_are_set_on_futures_and_options_only(lum_user, symbol):
    sim = lumora2.LumSim()
    api = lumora2.LumApi(sim, auth=lum_user, disable_print=True)
    try:
        for setter, rate in ((sim.set_margin, "保证金"), (sim.set_commission, "手续费")):
            with pytest.raises(ValueError) as refused:
                setter(symbol, 1000)
            assert str(refused.value) == f"只能为期货或期权合约设置{rate}, {symbol} 不是期货或期权合约."
        # Nothing reached the library, and the API goes on.
        assert api.wait_update()
        contract = api.query_cont_quotes(exchange_id="DCE", product_id="m")[0]
        assert sim.set_margin(contract, 3000) == 3000
        option = api.query_options(contract)[0]
        assert sim.set_commission(option, 2) == 2 and sim.get_commission(option) == 2
    finally:
        api.close()


RATE_SYMBOL = "DCE.m2105"  # listed in the backtest window below and known live


def backtest_window():
    import datetime as dt
    return lumora2.LumBacktest(dt.date(2021, 3, 1), dt.date(2021, 3, 2))


def test_sim_rates_are_known_before_any_quote(lum_user):
    """A backtest loads instruments only when asked: the rates load theirs, and give what a
    live account gives and what the quote shows."""
    seen = {}
    for mode, backtest in (("backtest", backtest_window()), ("live", None)):
        sim = lumora2.LumSim()
        api = lumora2.LumApi(sim, auth=lum_user, backtest=backtest, disable_print=True)
        try:
            rates = (sim.get_margin(RATE_SYMBOL), sim.get_commission(RATE_SYMBOL))
            assert not any(math.isnan(r) for r in rates), (mode, rates)
            q = api.get_quote(RATE_SYMBOL)
            assert rates == (q.margin, q.commission), mode
            seen[mode] = rates
        finally:
            api.close()
    assert seen["backtest"] == seen["live"]


UNKNOWN_SYMBOL = "DCE.zz9999"
UNKNOWN_TEXT = "合约代码 DCE.zz9999 不存在, 请检查合约代码是否填写正确."


def test_sim_rates_refuse_unknown_symbols_and_leave_the_api_open(lum_user):
    sim = lumora2.LumSim()
    api = lumora2.LumApi(sim, auth=lum_user, backtest=backtest_window(), disable_print=True)
    try:
        own = (sim.get_margin(RATE_SYMBOL), sim.get_commission(RATE_SYMBOL))
        for call in (lambda: sim.set_margin(UNKNOWN_SYMBOL, 3),
                     lambda: sim.set_commission(UNKNOWN_SYMBOL, 3),
                     lambda: sim.get_margin(UNKNOWN_SYMBOL),
                     lambda: sim.get_commission(UNKNOWN_SYMBOL),
                     lambda: sim.set_margin("m2105", 3)):
            with pytest.raises(ValueError) as refused:
                call()
            assert str(refused.value) in (UNKNOWN_TEXT, UNKNOWN_TEXT.replace("DCE.zz9999", "m2105"))
        # The quote lookup refuses with the same text.
        with pytest.raises(RuntimeError, match="^" + UNKNOWN_TEXT.replace(".", r"\.") + "$"):
            api.get_quote(UNKNOWN_SYMBOL)
        # Nothing was set (same instrument id, any exchange) and the API still works.
        assert (sim.get_margin(RATE_SYMBOL), sim.get_commission(RATE_SYMBOL)) == own
        q = api.get_quote(RATE_SYMBOL)
        api.wait_update()
        assert q.last_price > 0
        assert sim.set_margin(RATE_SYMBOL, 5000) == 5000
    finally:
        api.close()


def test_sim_quote_shows_the_rates_in_force_for_its_account(lum_user):
    sim = lumora2.LumSim()
    api = lumora2.LumApi(sim, auth=lum_user, backtest=backtest_window(), disable_print=True)
    paper = lumora2.LumApi(lumora2.LumPaper(), auth=lum_user, disable_print=True)
    try:
        q = api.get_quote(RATE_SYMBOL)
        api.wait_update()
        own = (q.margin, q.commission)
        assert sim.set_margin(RATE_SYMBOL, 5000) == 5000
        assert (q.margin, q.commission) == (5000, own[1])
        assert sim.set_commission(RATE_SYMBOL, 3) == 3
        assert (q.margin, q.commission) == (5000, 3)
        for _ in range(5):
            api.wait_update()
        assert (q.margin, q.commission) == (5000, 3), "quote data keeps the rates"
        # A resting order freezes the rates the quote shows.
        order = api.insert_order(RATE_SYMBOL, "BUY", "OPEN", 2, limit_price=q.lower_limit)
        api.wait_update()
        assert order.status == "ALIVE"
        account = api.get_account()
        assert (account.frozen_margin, account.frozen_commission) == (2 * q.margin,
                                                                      2 * q.commission)
        # Another API object's account has no such rates: its quote shows the instrument's.
        other = paper.get_quote(RATE_SYMBOL)
        assert (other.margin, other.commission) == own
    finally:
        paper.close()
        api.close()
