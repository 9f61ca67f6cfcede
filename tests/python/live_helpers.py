"""Helpers of the tests that run against a live LumApi."""


def wait_until(api, done, steps=200):
    """Runs update steps until done() holds; whether it did within `steps`."""
    for _ in range(steps):
        if done():
            return True
        api.wait_update()
    return done()
