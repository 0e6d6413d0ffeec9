// A child that crashes on purpose: it writes through a null pointer, so that
// a test can show that a crashed program ends at once with its exception
// code instead of waiting for a debugger.
int wmain() {
  // Volatile both ways, so that the compiler neither sees the null nor drops
  // the write.
  volatile int* volatile target = nullptr;
  *target = 1;
  return 0;
}
