package com.example;

// A library class for the jars the synchronisation tests serve.
public final class Greeting {
    private Greeting() {}

    public static String text() {
        return "hello from a library jar";
    }
}
