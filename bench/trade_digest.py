"""A digest of what a run traded and the money it ended with, so two builds can be compared.

Take the maps before the run ends (a finished backtest closes its API, while the maps it handed
out keep their last values), then print the digest after it:

    trades, account = api.get_trade(), api.get_account()
    ...  # run until BacktestFinished
    print(trade_digest(trades, account))

Equal lines mean the same trades, in the same order, at the same prices, and the same
final account, to the last bit of every float.
"""

import hashlib

ACCOUNT_FIELDS = ("balance", "available", "margin", "close_profit", "position_profit",
                  "float_profit", "commission", "frozen_margin")


def trade_digest(trades, account):
    """One line: the trade count, a hash of every trade's fields in fill order, and the final
    account's fields."""
    rows = sorted(trades.values(), key=lambda t: (t.trade_date_time, t.trade_id.zfill(20)))
    digest = hashlib.sha256()
    for t in rows:
        digest.update(f"{t.trade_date_time!r}|{t.exchange_id}.{t.instrument_id}|{t.direction}|"
                      f"{t.offset}|{t.volume!r}|{t.price!r}\n".encode())
    money = " ".join(f"{name}={getattr(account, name)!r}" for name in ACCOUNT_FIELDS)
    return f"trades={len(rows)} sha256={digest.hexdigest()[:16]} {money}"
