import lumora2


def test_version():
    assert lumora2.__version__ == "1.8.6"


def test_doc_is_the_autosummary_block():
    assert lumora2.__doc__.startswith("\n        .. currentmodule:: lumora2\n")
    assert "           :toctree: _generate\n" in lumora2.__doc__
    assert lumora2.__doc__.endswith("LumMarketMaker\n    ")
