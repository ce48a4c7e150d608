-- A sandboxed module's globals land in its own environment.
answer = 42
