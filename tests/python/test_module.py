from pathlib import Path

import pytest

import lumora2


def test_version():
    assert lumora2.__version__ == "1.8.6"


def test_doc_is_the_autosummary_block():
    assert lumora2.__doc__.startswith("\n        .. currentmodule:: lumora2\n")
    assert "           :toctree: _generate\n" in lumora2.__doc__
    assert lumora2.__doc__.endswith("LumMarketMaker\n    ")


def test_the_web_page_ships_beside_the_module():
    shipped = Path(lumora2.__file__).parent / "lumora2" / "web"
    source = Path(__file__).resolve().parents[2] / "web"
    names = sorted(p.name for p in source.iterdir())
    assert {"index.html", "app.js", "app.css"} <= set(names)
    assert sorted(p.name for p in shipped.iterdir()) == names
    for name in names:
        assert (shipped / name).read_bytes() == (source / name).read_bytes(), name
    # The folder beside the module does not hide the module itself.
    assert Path(lumora2.__file__).suffix == ".so"


# A failure while the module imports numpy and pandas, raised by the import system as the module
# `at` begins to import: a pandas or numpy that is not installed is let pass (a serial raises it
# later), any other failure is raised by `import lumora2`. A Ctrl+C at `datetime`, which numpy's
# extension imports, reaches numpy as an ImportError of its own, and leaves numpy half imported.
REFUSED_AT = """
import sys

at, error = sys.argv[1], sys.argv[2]


class RefuseAt:
    def find_spec(self, name, path=None, target=None):
        if name == at:
            raise eval(error)


sys.meta_path.insert(0, RefuseAt())
try:
    import lumora2
    print(">imported", lumora2.LumApi.__name__)
except BaseException as refused:
    print(">", type(refused).__name__, refused, "|", repr(refused.__cause__))
"""


@pytest.mark.parametrize("at, error, shown", [
    ("pandas", "ModuleNotFoundError('no pandas', name='pandas')", ">imported LumApi"),
    ("numpy", "ModuleNotFoundError('no numpy', name='numpy')", ">imported LumApi"),
    ("datetime", "KeyboardInterrupt()",
     "> ImportError initialization failed | ImportError('\\n\\nIMPORTANT: PLEASE READ THIS"),
    ("pandas._libs.tslibs", "ModuleNotFoundError('no tslibs', name='pandas._libs.tslibs')",
     "> ImportError initialization failed | ModuleNotFoundError('no tslibs')"),
    ("numpy._core.numeric", "KeyboardInterrupt()", "> KeyboardInterrupt  | None"),
])
def test_only_a_missing_pandas_or_numpy_is_let_pass_by_the_import(run_python, at, error, shown):
    done = run_python(REFUSED_AT.replace("sys.argv[1], sys.argv[2]", f"{at!r}, {error!r}"))
    lines = [line for line in done.stdout.splitlines() if line.startswith(">")]
    assert len(lines) == 1 and lines[0].startswith(shown), done.stdout + done.stderr[-2000:]


# An audit hook that raises (or meets a Ctrl+C) on an event of the module's load, once: the import
# raises it as Python raises an import's failure, the process goes on, and the next import is
# whole. "internals" is the first event of the extension's own set-up.
AUDITED_IMPORT = """
import os, signal, sys

event, how = sys.argv[1], sys.argv[2]
armed = True


def hook(name, args):
    global armed
    if not armed:
        return
    if event == "import" and not (name == "import" and args[0] == "lumora2"):
        return
    if event == "internals" and not (name == "object.__setattr__" and
                                     getattr(args[0], "__name__", "").startswith("pybind11_")):
        return
    armed = False
    if how == "press":
        os.kill(os.getpid(), signal.SIGINT)  # raises KeyboardInterrupt here
    else:
        raise RuntimeError("refused by the hook")


signal.signal(signal.SIGINT, signal.default_int_handler)
sys.addaudithook(hook)
try:
    import lumora2
    print(">imported")
except BaseException as refused:
    print(">", type(refused).__name__, refused, "|", repr(refused.__cause__))
import lumora2
print(">then", lumora2.LumApi.__name__)
"""


@pytest.mark.parametrize("event, how, shown", [
    ("import", "raise", "> RuntimeError refused by the hook | None"),
    ("internals", "raise",
     "> ImportError initialization failed | RuntimeError('refused by the hook')"),
    ("internals", "press", "> KeyboardInterrupt  | None"),
])
def test_an_audit_hook_refusing_the_load_gives_a_python_exception(run_python, event, how, shown):
    done = run_python(AUDITED_IMPORT.replace("sys.argv[1], sys.argv[2]", f"{event!r}, {how!r}"))
    assert done.returncode == 0, done.stderr[-2000:]
    assert [line for line in done.stdout.splitlines() if line.startswith(">")] == [
        shown, ">then LumApi"], done.stdout + done.stderr[-2000:]
