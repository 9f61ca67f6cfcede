import importlib
import os
import sys
from pathlib import Path

import pytest

import lumora2  # noqa: F401  (registers the classes the test module hands out)


@pytest.fixture(scope="session")
def testmod():
    """The test-only extension module that makes record nodes with chosen
    snapshots (latest, current, previous) and returns them as lumora2's own
    classes. Built by scripts/build next to the real module, never installed;
    found under $LUMORA2_BUILD_DIR (default build/release)."""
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
