// Shared fakes and fixtures of the tests live in this folder.
