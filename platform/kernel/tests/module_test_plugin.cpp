// The small shared object that the module tests load.
extern "C" __attribute__((visibility("default"))) int AurTestPluginAnswer()
{
  return 42;
}
