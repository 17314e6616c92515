// A library for the tests of platform::SharedLibrary: one exported function with a known answer.
extern "C" __declspec(dllexport) int tandrel_test_answer() {
    return 42;
}
