"""China time, the market's clock, as the tests hand instants to the library."""

import datetime as dt

CHINA = dt.timezone(dt.timedelta(hours=8))


def china_ns(text):
    """Epoch nanoseconds of a China-time "YYYY-MM-DD[ HH:MM[:SS]]" (a mocked clock)."""
    return int(dt.datetime.fromisoformat(text).replace(tzinfo=CHINA).timestamp()) * 10**9
