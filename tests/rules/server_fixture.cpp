// The wijk-cloud fixture of the server tests, built into this test program too.
#include "server/cloud_fixture.cpp"
