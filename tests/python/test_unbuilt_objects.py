"""An object whose constructor never ran (made by __new__ alone, or a subclass whose __init__
failed before the base one's while the object stays reachable) refuses every method and
property with one TypeError naming its class: nothing crashes, nothing hangs. Each class is
walked in a process of its own, so a crash fails its class, not the session."""
import json
import os
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor


import lumora2

UNBUILT = "{} 对象未经构造 (其 __init__ 未运行或未完成), 不能使用."

# Calls every method (with several argument lists, one of which a body would take) and reads
# every property of an object of the class named by argv[1] that was never constructed, then
# uses it through Python's protocols; prints what did not raise the expected TypeError.
WALK = r"""
import inspect, json, sys
import lumora2

cls = getattr(lumora2, sys.argv[1])
expected = sys.argv[2]
ARGUMENT_LISTS = [(), ("SHFE.cu2201",), (1,), (False,), ("SHFE.cu2201", 1), ("x", "BUY", 1)]
wrong = []

def check(where, call):
    try:
        call()
    except TypeError as raised:
        if str(raised) == expected:
            return
        wrong.append(f"{where}: {raised}")
    except Exception as raised:
        wrong.append(f"{where}: {raised!r}")
    else:
        wrong.append(f"{where}: nothing raised")

obj = cls.__new__(cls)
for name, value in sorted(vars(cls).items()):
    if name in ("__init__", "__new__") or name.startswith("_pybind11"):
        continue
    if isinstance(value, property):
        check(name, lambda: getattr(obj, name))
    elif inspect.isroutine(value) or isinstance(getattr(cls, name, None), type(cls.__init__)):
        for args in ARGUMENT_LISTS:
            check(f"{name}{args}", lambda: getattr(obj, name)(*args))
protocols = {"len": len, "iter": iter, "in": lambda o: "x" in o, "[]": lambda o: o["x"],
             "bool": bool, "str": str}
for name, use in protocols.items():
    method = {"len": "__len__", "iter": "__iter__", "in": "__contains__", "[]": "__getitem__",
              "bool": "__bool__", "str": "__str__"}[name]
    if method in vars(cls):
        check(name, lambda: use(obj))
print(json.dumps(wrong))
"""

# A LumApi subclass whose __init__ fails before LumApi's own while the object stays reachable.
SUBCLASS = r"""
import json, sys
import lumora2

kept = []

class MyApi(lumora2.LumApi):
    def __init__(self):
        kept.append(self)
        raise ValueError("no settings")

try:
    MyApi()
except ValueError:
    pass
api = kept[0]
texts = []
for call in (lambda: api.get_quote("SHFE.cu2201"), lambda: api.wait_update(),
             lambda: api.insert_order("SHFE.cu2201", "BUY", "OPEN", 1, 1.0),
             lambda: api.get_account(), lambda: lumora2.TargetPosTask(api, "SHFE.cu2201"),
             lambda: lumora2.LumMarketMaker(api, "SHFE.cu2201"), lambda: api.close()):
    try:
        call()
        texts.append("nothing raised")
    except Exception as raised:
        texts.append(f"{type(raised).__name__}: {raised}")
print(json.dumps(texts))
"""


def module_classes():
    return sorted(name for name, cls in vars(lumora2).items()
                  if isinstance(cls, type) and not issubclass(cls, BaseException))


def run(code, *args):
    done = subprocess.run([sys.executable, "-c", code, *args], text=True, capture_output=True,
                          timeout=60, env=dict(os.environ))
    return done.returncode, done.stdout, done.stderr


def test_every_class_refuses_an_object_never_constructed():
    names = module_classes()
    assert {"LumApi", "Quote", "Orders", "TargetPosTask", "LumMarketMaker"} <= set(names)
    with ThreadPoolExecutor(max_workers=4) as pool:
        results = list(pool.map(lambda name: run(WALK, name, UNBUILT.format(name)), names))
    failures = {}
    for name, (code, out, err) in zip(names, results):
        if code != 0:
            failures[name] = f"exit status {code}: {err.strip().splitlines()[-1:]}"
        elif json.loads(out.splitlines()[-1]):
            failures[name] = json.loads(out.splitlines()[-1])[:3]
    assert failures == {}


def test_a_subclass_whose_init_failed_is_refused_not_hung():
    code, out, err = run(SUBCLASS)
    assert code == 0, err
    assert json.loads(out.splitlines()[-1]) == ["TypeError: " + UNBUILT.format("MyApi")] * 7


# Objects never constructed given as arguments: each refused naming its class, and the API
# goes on.
ARGUMENTS = r"""
import json, sys
import lumora2
from lumora2 import Account, LumApi, LumAuth, LumBacktest, LumSim, Order, Quote

api = LumApi(auth=sys.argv[1], disable_print=True)
symbol = api.query_cont_quotes(exchange_id="SHFE", product_id="cu")[0]
texts = []
for call in (lambda: LumApi(LumSim.__new__(LumSim), auth=sys.argv[1]),
             lambda: LumApi(auth=LumAuth.__new__(LumAuth)),
             lambda: LumApi(auth=sys.argv[1], backtest=LumBacktest.__new__(LumBacktest)),
             lambda: api.is_changing(Account.__new__(Account)),
             lambda: api.is_changing(Quote.__new__(Quote), "last_price"),
             lambda: api.is_changing(Quote.__new__(Quote), ["last_price"]),
             lambda: api.get_order().__setitem__("zz", Order.__new__(Order))):
    try:
        call()
        texts.append("nothing raised")
    except Exception as raised:
        texts.append(f"{type(raised).__name__}: {raised}")
api.wait_update()
texts.append(api.get_quote(symbol).instrument_id in symbol)
print(json.dumps(texts))
"""


def test_objects_never_constructed_are_refused_as_arguments(lum_user):
    code, out, err = run(ARGUMENTS, lum_user)
    assert code == 0, err
    texts = [f"TypeError: {UNBUILT.format(name)}"
             for name in ["LumSim", "LumAuth", "LumBacktest", "Account", "Quote", "Quote", "Order"]]
    assert json.loads(out.splitlines()[-1]) == texts + [True]


def test_objects_handed_out_are_no_unbuilt_ones(api, symbol):
    """The maps the API hands out are references without a holder of their own: they work."""
    orders = api.get_order()
    assert len(orders) == 0 and list(orders.items()) == [] and "x" not in orders
    assert api.get_quote(symbol).instrument_id in symbol
    assert api.get_account().balance > 0
