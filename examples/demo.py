"""The first script a new user runs: one LumApi on the default local simulated
account (LumSim), a few seconds of update steps, a clean close.

It logs in as the user in LUMORA2_DEMO_AUTH ("name,password"); scripts/demo
makes that user in a temporary user store first (lumora2-users add NAME).
"""
import os
import time

from lumora2 import LumApi

SECONDS = float(os.environ.get("LUMORA2_DEMO_SECONDS", "3"))

api = LumApi(auth=os.environ.get("LUMORA2_DEMO_AUTH", "demo,demo-password"))
steps = 0
deadline = time.time() + SECONDS
# wait_update returns False once the deadline has passed.
while api.wait_update(deadline):
    steps += 1
api.close()
print(f"{steps} update steps in {SECONDS:g} s, closed cleanly")
