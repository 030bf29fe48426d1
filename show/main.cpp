// Program entry: starts the music thread and the show thread, waits for both.
#include "show/show.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pthread.h>
#include <unistd.h>

#ifndef VORN_HOMEPAGE
#define VORN_HOMEPAGE "https://qev.example.org/vorn"
#endif

int main(int, char **)
{
    printf("Vorn version %s\n", "16.845");
    printf("Loading...\n");
    fflush(stdout);

    pthread_t music_thread, show_thread;
    int err = pthread_create(&music_thread, nullptr, music_thread_main, nullptr);
    if (err) {
        printf("Cannot start the music thread: %s\n", strerror(err));
        return 2;
    }
    err = pthread_create(&show_thread, nullptr, show_thread_main, nullptr);
    if (err) {
        printf("Cannot start the show thread: %s\n", strerror(err));
        fflush(stdout);
        _exit(2);
    }

    printf("Waiting for libmikmod thread to exit...\n");
    fflush(stdout);
    pthread_join(music_thread, nullptr);
    printf("Waiting for vorn thread to exit...\n");
    fflush(stdout);
    pthread_join(show_thread, nullptr);

    printf("\n-*- %s -*-\n", VORN_HOMEPAGE);
    printf("Thanks for watching. Greetings to everyone who still writes demos.\n");
    fflush(stdout);
    return 1;
}
