"""With trading hours kept (LUMORA2_SIM_SESSIONS=1), an order outside the symbol's trading
periods is refused at once on LumSim and LumPaper, as the trading status says."""

import json

import pytest

from china_time import china_ns

SYMBOL = "SHFE.cu2202"
REFUSAL = "合约 SHFE.cu2202 当前为非交易时段, 不能下单"

# Each instant runs in its own process: the mocked clock is process-wide.
SCRIPT = """
import json, sys, lumora2
auth, kind, when = sys.argv[1], sys.argv[2], int(sys.argv[3])
account = lumora2.LumSim() if kind == "sim" else lumora2.LumPaper()
api = lumora2.LumApi(account, auth=auth, _mock_date_time=when, disable_print=True)
quote = api.get_quote({symbol!r})
status = api.get_trading_status({symbol!r})
api.wait_update(when / 1e9 + 0.001)
order = api.insert_order({symbol!r}, "BUY", "OPEN", 1, limit_price=quote.ask_price1)
for _ in range(3):
    api.wait_update(when / 1e9 + 0.001)
print(json.dumps({{"status": status.trade_status, "order": order.status, "msg": order.last_msg,
                  "left": order.volume_left,
                  "trades": [t.order_id for t in api.get_trade().values()],
                  "pos": api.get_position({symbol!r}).pos_long}}))
api.close()
""".format(symbol=SYMBOL)


@pytest.mark.parametrize("kind", ["sim", "paper"])
def test_orders_follow_the_trading_status(kind, lum_user, run_python, tmp_path):
    script = tmp_path / "order_at.py"
    script.write_text(SCRIPT)
    cases = [
        # China time, 2021-12-14 is a Tuesday: status, then what the order does
        ("2021-12-14 15:52:00", "NOTRADING", "refused"),  # after the close
        ("2021-12-14 12:00:00", "NOTRADING", "refused"),  # lunch break
        ("2021-12-14 10:00:00", "CONTINOUS", "filled"),
        ("2021-12-14 20:57:00", "AUCTIONORDERING", "resting"),  # waits for the open
    ]
    for i, (at, status, outcome) in enumerate(cases):
        # A paper account of its own per instant: the store outlives the process.
        home = tmp_path / f"home{i}"
        home.mkdir()
        run = run_python(f"import runpy, sys; sys.argv = ['x', {lum_user!r}, {kind!r}, "
                         f"'{china_ns(at)}']; runpy.run_path({str(script)!r})",
                         LUMORA2_SIM_SESSIONS="1", LUMORA2_HOME=str(home))
        assert run.returncode == 0, run.stderr
        got = json.loads(run.stdout.strip().splitlines()[-1])
        assert got["status"] == status, at
        if outcome == "refused":
            assert (got["order"], got["msg"], got["left"]) == ("FINISHED", REFUSAL, 1), at
            assert got["trades"] == [] and got["pos"] == 0, at
        elif outcome == "filled":
            assert (got["order"], got["msg"], got["left"]) == ("FINISHED", "全部成交", 0), at
            assert len(got["trades"]) == 1 and got["pos"] == 1, at
        else:
            assert (got["order"], got["msg"], got["left"]) == ("ALIVE", "报单成功", 1), at
            assert got["trades"] == [] and got["pos"] == 0, at
