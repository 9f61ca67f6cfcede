"""The first script a new user runs: imports lumora2 and says which version it is."""
import lumora2

print(f"lumora2 {lumora2.__version__}")
