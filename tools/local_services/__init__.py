"""Everything Zorbel Clicker talks to, served on 127.0.0.1 for a local run or a test (serve.py)."""
