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

`start_python(code, *args)` starts a snippet the same way and reads its output as it comes:
`wait_line("ready")` waits for a line the script prints, `interrupt("ready")` sends Ctrl+C once
that line came.

Timing, for every test here: the suite runs on loaded two-core machines (CI, and beside other
builds). A test asserts what must hold: never early, and late only by a bound such a machine keeps
(a second or more, never a few hundredths); figures of speed belong in bench/. A signal goes to a
script only once it says it is ready for it: it prints a line (`interrupt`) or sends it itself
from inside the `try` that handles it, never on a timer started before.

`nobody_root` is a folder for homes of scripts run as the user nobody (`AS_NOBODY`): tests of
permissions, which root passes.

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
import tempfile
import textwrap
import threading
import time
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


class Script:
    """A snippet running in its own process; stdout lines are collected on a thread."""

    def __init__(self, args, cwd, env):
        self.process = subprocess.Popen(args, cwd=cwd, env=env, text=True,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.lines = []
        self._changed = threading.Condition()
        self._ended = False
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            with self._changed:
                self.lines.append(line.rstrip("\n"))
                self._changed.notify_all()
        with self._changed:
            self._ended = True
            self._changed.notify_all()

    def wait_line(self, prefix, timeout=60):
        """The first line that starts with prefix; fails if the script ends or times out first."""
        end = time.monotonic() + timeout
        with self._changed:
            while True:
                for line in self.lines:
                    if line.startswith(prefix):
                        return line
                left = end - time.monotonic()
                if self._ended or left <= 0:
                    self.process.kill()
                    raise AssertionError(f"no line {prefix!r}: {self.lines} "
                                         f"{self.process.stderr.read()[-2000:]}")
                self._changed.wait(left)

    def interrupt(self, ready):
        """Ctrl+C once the script printed the line `ready`."""
        self.wait_line(ready)
        self.process.send_signal(signal.SIGINT)

    def finish(self, timeout=60):
        """(returncode, stdout lines, stderr) once the script ended; kills it after timeout."""
        try:
            self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            raise AssertionError(f"still running after {timeout} s: {self.lines} "
                                 f"{self.process.stderr.read()[-2000:]}") from None
        with self._changed:
            self._changed.wait_for(lambda: self._ended, timeout=10)
            return self.process.returncode, list(self.lines), self.process.stderr.read()


@pytest.fixture
def start_python(tmp_path):
    """start_python(code, *args, **env) -> Script running the snippet in tmp_path."""
    started = []

    def start(code, *args, **extra_env):
        env = dict(os.environ, **extra_env)
        script = Script([sys.executable, "-c", textwrap.dedent(code), *args], tmp_path, env)
        started.append(script)
        return script

    yield start
    for script in started:
        if script.process.poll() is None:
            script.process.kill()
        script.process.wait()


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
def slow_steps(monkeypatch):
    """Live market steps every 4 s instead of 500 ms for the LumApi objects made after it (ask
    for it before `api`): a wait that must end long before the next step shows it did, with a
    bound a loaded machine keeps."""
    monkeypatch.setenv("LUMORA2_SIM_TICK_MS", "4000")


@pytest.fixture
def symbol(api):
    """The contract the copper main continuous contract stands for."""
    symbols = api.query_cont_quotes(exchange_id="SHFE", product_id="cu")
    assert symbols and all(s.startswith("SHFE.cu") for s in symbols)
    return symbols[0]


NOBODY = 65534
# A command run as the user nobody: setpriv execs it as that user, its groups dropped.
AS_NOBODY = ["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups"]


@pytest.fixture
def nobody_root():
    """A folder the user nobody may enter, for homes of scripts run as nobody (AS_NOBODY + the
    command): root may enter, read and write everything, so refusals for permissions are met
    only as another user. Skips where that cannot be done."""
    if os.geteuid() != 0 or shutil.which("setpriv") is None:
        pytest.skip("a script as another user, and that user's folders, need root and setpriv")
    with tempfile.TemporaryDirectory() as folder:
        os.chmod(folder, 0o755)
        tried = subprocess.run([*AS_NOBODY, sys.executable, "-c", "import lumora2"], cwd=folder,
                               capture_output=True, text=True, timeout=60)
        if tried.returncode != 0:
            pytest.skip(f"the module cannot be imported as the user nobody here: {tried.stderr}")
        yield Path(folder)


def pytest_configure(config):
    config.addinivalue_line("markers", "api_prints: the `api` fixture prints its notices")
