"""The example strategy pointed at an exchange whose closes differ: on SHFE, CLOSE takes only
yesterday's lots, so the example must close today's with CLOSETODAY."""

import json

from test_backtest_report import EXAMPLE, run_backtest

# Run after the example's own end: what its orders and position came to.
OUTCOME = """
orders = list(api.get_order().values())
print(json.dumps({
    "refused": sorted({o.last_msg for o in orders if o.status == "FINISHED" and o.volume_left}),
    "offsets": sorted({o.offset for o in orders}),
    "long": position.pos_long, "short": position.pos_short}))
"""


def test_the_example_on_shfe_closes_each_days_lots_with_its_offset(lum_user, tmp_path):
    source = EXAMPLE.read_text()
    # Two trading days: lots closed the day they opened, and one held overnight.
    pointed = (source.replace('SYMBOL = "DCE.m2201"', 'SYMBOL = "SHFE.cu2202"')
               .replace("dt.date(2021, 11, 1), dt.date(2021, 11, 30)",
                        "dt.date(2021, 11, 1), dt.date(2021, 11, 2)"))
    assert pointed.count("SHFE.cu2202") == 1 and pointed.count("dt.date(2021, 11, 2)") == 1
    script = tmp_path / "backtest_shfe.py"
    script.write_text("import json\n" + pointed + OUTCOME)
    outcome = json.loads(run_backtest([str(script)], lum_user, tmp_path)[-1])
    assert outcome["refused"] == []
    assert outcome["offsets"] == ["CLOSE", "CLOSETODAY", "OPEN"]
    assert min(outcome["long"], outcome["short"]) == 0
