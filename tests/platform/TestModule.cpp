// The module the module tests load: a function to call, and the address of
// data of its own.
namespace {

const int kInThisModule = 0;

}  // namespace

extern "C" int LumivarTestModuleTwice(int value) {
    return 2 * value;
}

extern "C" const void* LumivarTestModuleData() {
    return &kInThisModule;
}
