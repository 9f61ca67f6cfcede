"""The examples: the strategy pointed at an exchange whose closes differ (on SHFE, CLOSE takes
only yesterday's lots, so the example must close today's with CLOSETODAY), and the first one a
newcomer runs, run as the README says."""

import json
import os
import subprocess
import sys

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


DEMO = EXAMPLE.with_name("demo.py")


def test_the_demo_runs_as_the_readme_leads(lum_user, tmp_path):
    """Without a user it says how to give one (no built-in password to fail on); with the user
    made by lumora2-users it runs its strategy to the end."""
    env = {k: v for k, v in os.environ.items() if k != "LUMORA2_DEMO_AUTH"}
    env["LUMORA2_DEMO_SECONDS"] = "2"
    told = subprocess.run([sys.executable, str(DEMO)], cwd=tmp_path, env=env, text=True,
                          capture_output=True, timeout=120)
    assert told.returncode == 1
    assert "LUMORA2_DEMO_AUTH" in told.stderr and "lumora2-users add" in told.stderr
    assert "用户名或密码错误" not in told.stderr
    ran = subprocess.run([sys.executable, str(DEMO)], cwd=tmp_path, text=True,
                         env={**env, "LUMORA2_DEMO_AUTH": lum_user},
                         capture_output=True, timeout=120)
    assert ran.returncode == 0, ran.stderr[-2000:]
    assert ran.stdout.splitlines()[-1].startswith("position ")
