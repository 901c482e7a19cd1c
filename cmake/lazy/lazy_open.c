// Opens a library whose functions are called through stubs (lazy_stubs.py)
// and fills its table, once, whichever thread calls first.
#include <dlfcn.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

struct stelvane_lazy_lib {
    const char *soname;
    const char *names; // one after another, each ended by its NUL
    void **table;
    long count;
    long opened;
};

static pthread_mutex_t stelvane_lazy_lock = PTHREAD_MUTEX_INITIALIZER;

void stelvane_lazy_open(struct stelvane_lazy_lib *lib) {
    if (__atomic_load_n(&lib->opened, __ATOMIC_ACQUIRE))
        return;
    pthread_mutex_lock(&stelvane_lazy_lock);
    if (!lib->opened) {
        void *handle = dlopen(lib->soname, RTLD_NOW | RTLD_GLOBAL);
        if (!handle) {
            fprintf(stderr, "can't load %s: %s\n", lib->soname, dlerror());
            abort();
        }
        const char *name = lib->names;
        for (long i = 0; i < lib->count; ++i, name += strlen(name) + 1) {
            void *f = dlsym(handle, name);
            if (!f) {
                fprintf(stderr, "%s has no %s\n", lib->soname, name);
                abort();
            }
            __atomic_store_n(&lib->table[i], f, __ATOMIC_RELEASE);
        }
        __atomic_store_n(&lib->opened, 1, __ATOMIC_RELEASE);
    }
    pthread_mutex_unlock(&stelvane_lazy_lock);
}
