// A small shared library standing in for the plug-in file: the tests copy
// it and add a patch section to the copy.
extern "C" __attribute__((visibility("default"))) int kv_doc_file_fixture() { return 165; }
