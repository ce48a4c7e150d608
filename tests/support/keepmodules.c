/* Test shim, preloaded into the client: modules stay loaded until the process ends, so that the leak
   report at exit can still name the GL driver's frames (the display's close would unload the driver). */
int dlclose(void* handle)
{
    (void)handle;
    return 0;
}
