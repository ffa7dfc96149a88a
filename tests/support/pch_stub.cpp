// Compiled only to make the tests' precompiled header (test_pch.h).
