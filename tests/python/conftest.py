"""Shared fixtures.

Every test runs with its own temporary lumora2 home (`LUMORA2_HOME`) and user
store (`LUMORA2_USERS`), so nothing reads or writes the real home directory.

`lum_user` puts one user, USER_NAME / USER_PASSWORD, into that store and
returns the auth text "name,password" that `LumApi(auth=...)` takes; `api` is
a LumApi of that user on the default LumSim, and `symbol` the copper contract
it trades.

`run_python(code)` runs a snippet in a fresh interpreter with the same
environment: for tests that change process-wide state (mocked clock, the
stock method names of LumApi, signal handlers) or that need a clean stdout.

`testmod` is the test-only extension module that makes record nodes with
chosen snapshots and hands them out as lumora2's own classes; `record` fills a
record of it from keyword arguments.
"""

import importlib
import os
import shutil
import signal
import subprocess
import sys
import textwrap
from pathlib import Path

import pytest

import lumora2  # noqa: F401  (registers the classes the test module hands out)

# A runner started in the background (a shell ignores Ctrl+C for its background jobs) passes
# that on to every script it starts, and the scripts that test Ctrl+C would then never get it.
# A handled signal is reset to its default in a started process, so the scripts get Python's own.
if signal.getsignal(signal.SIGINT) == signal.SIG_IGN:
    signal.signal(signal.SIGINT, signal.default_int_handler)

USER_NAME = "tester@example.com"
USER_PASSWORD = "pw-for-tests"


def _users_tool():
    tool = Path(sys.executable).with_name("lumora2-users")
    return str(tool) if tool.exists() else shutil.which("lumora2-users")


@pytest.fixture(scope="session")
def _user_store_template(tmp_path_factory):
    """A user store holding the test user, made once (password hashing is slow on purpose)."""
    store = tmp_path_factory.mktemp("users") / "users.json"
    tool = _users_tool()
    if tool is None:
        pytest.fail("the lumora2-users command is not installed: run scripts/build")
    env = dict(os.environ, LUMORA2_USERS=str(store), LUMORA2_HOME=str(store.parent))
    subprocess.run([tool, "add", USER_NAME], input=f"{USER_PASSWORD}\n{USER_PASSWORD}\n",
                   text=True, env=env, check=True, capture_output=True)
    return store


@pytest.fixture(autouse=True)
def lum_home(tmp_path, monkeypatch):
    """Temporary LUMORA2_HOME and (empty) user store; the working directory is the same folder."""
    home = tmp_path / "home"
    home.mkdir()
    monkeypatch.setenv("LUMORA2_HOME", str(home))
    monkeypatch.setenv("LUMORA2_USERS", str(home / "users.json"))
    monkeypatch.chdir(tmp_path)
    return home


@pytest.fixture
def lum_user(lum_home, _user_store_template):
    """Auth text of the one user of this test's store."""
    shutil.copyfile(_user_store_template, lum_home / "users.json")
    os.chmod(lum_home / "users.json", 0o600)
    return f"{USER_NAME},{USER_PASSWORD}"


@pytest.fixture
def run_python(tmp_path):
    """run_python(code, **env) -> CompletedProcess with text stdout/stderr, in tmp_path."""

    def run(code, timeout=120, **extra_env):
        env = dict(os.environ, **extra_env)
        return subprocess.run([sys.executable, "-c", textwrap.dedent(code)], cwd=tmp_path,
                              env=env, text=True, capture_output=True, timeout=timeout)

    return run


@pytest.fixture(scope="session")
def testmod():
    """The test-only module: quote(latest=..., current=..., previous=...), order(...),
    set_latest/set_current/set_previous, step (latest -> current -> previous), the record
    classes (Instrument, Order, ...) and map makers (orders([(key, node), ...]), ...).
    Built by scripts/build next to the real module, never installed; found under
    $LUMORA2_BUILD_DIR (default build/release)."""
    root = Path(__file__).resolve().parents[2]
    build = Path(os.environ.get("LUMORA2_BUILD_DIR", root / "build" / "release"))
    folder = build / "tests" / "testmod"
    if not any(folder.glob("lumora2_testmod*.so")):
        pytest.fail(f"the test-only module is not built in {folder}: run scripts/build")
    sys.path.insert(0, str(folder))
    return importlib.import_module("lumora2_testmod")


@pytest.fixture(scope="session")
def record():
    """record(testmod.Instrument, last_price=1.0, ...): a record with the given fields."""

    def make(record_class, **fields):
        r = record_class()
        for name, value in fields.items():
            setattr(r, name, value)
        return r

    return make


@pytest.fixture
def api(request, lum_user):
    """A LumApi on the default LumSim, closed after the test. It prints nothing, unless the test
    or its module is marked `api_prints`."""
    import lumora2

    prints = request.node.get_closest_marker("api_prints") is not None
    api = lumora2.LumApi(auth=lum_user, disable_print=not prints)
    yield api
    api.close()


@pytest.fixture
def quick_steps(monkeypatch):
    """Live market steps every 20 ms instead of 500 for the LumApi objects made after it (ask
    for it before `api`): for tests that wait for many steps and not for the time they take."""
    monkeypatch.setenv("LUMORA2_SIM_TICK_MS", "20")


@pytest.fixture
def symbol(api):
    """The contract the copper main continuous contract stands for."""
    symbols = api.query_cont_quotes(exchange_id="SHFE", product_id="cu")
    assert symbols and all(s.startswith("SHFE.cu") for s in symbols)
    return symbols[0]


def pytest_configure(config):
    config.addinivalue_line("markers", "api_prints: the `api` fixture prints its notices")
