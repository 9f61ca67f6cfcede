from pathlib import Path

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
