"""The user a Python benchmark logs in as, in a temporary lumora2 home."""

import os
import subprocess
import sys
import tempfile

USER, PASSWORD = "bench@example.com", "bench-password"


def make_bench_user():
    """Points LUMORA2_HOME and LUMORA2_USERS at a new temporary folder, adds the
    benchmark user there and returns its auth text "name,password"."""
    home = tempfile.mkdtemp(prefix="lumora2-bench-")
    os.environ["LUMORA2_HOME"] = home
    os.environ["LUMORA2_USERS"] = os.path.join(home, "users.json")
    tool = os.path.join(os.path.dirname(sys.executable), "lumora2-users")
    subprocess.run([tool, "add", USER], input=f"{PASSWORD}\n{PASSWORD}\n", text=True,
                   check=True, capture_output=True)
    return f"{USER},{PASSWORD}"
