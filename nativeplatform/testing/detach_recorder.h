// The export of detach_recorder.dll, a test-only DLL that stands for the
// rest of a host process: it records whether its detach handling ran.
#ifndef KILN_NATIVEPLATFORM_TESTING_DETACH_RECORDER_H_
#define KILN_NATIVEPLATFORM_TESTING_DETACH_RECORDER_H_

extern "C" {

// When the DLL's detach handling runs, it writes "detached" into `path` (at
// most MAX_PATH - 1 characters), creating or replacing the file.
void kiln_testing_record_detach_to(const wchar_t* path);

}  // extern "C"

#endif  // KILN_NATIVEPLATFORM_TESTING_DETACH_RECORDER_H_
