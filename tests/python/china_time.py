"""China time, the market's clock, as the tests hand instants to the library."""

import datetime as dt

CHINA = dt.timezone(dt.timedelta(hours=8))


def china_ns(text):
    """Epoch nanoseconds of a China-time "YYYY-MM-DD[ HH:MM[:SS]]" (a mocked clock)."""
    return int(dt.datetime.fromisoformat(text).replace(tzinfo=CHINA).timestamp()) * 10**9


# Source for a script run in a child process under a chosen TZ: `bound(text)` reads a
# "YYYY-MM-DD" as a trading day's date and a China-time "YYYY-MM-DDTHH:MM[:SS...]" as the
# machine's local datetime of that instant, the forms LumBacktest takes.
BOUND_SOURCE = """
import datetime as dt

CHINA = dt.timezone(dt.timedelta(hours=8))

def bound(text):
    if len(text) == 10:
        return dt.date.fromisoformat(text)
    return dt.datetime.fromisoformat(text).replace(tzinfo=CHINA).astimezone().replace(tzinfo=None)
"""
