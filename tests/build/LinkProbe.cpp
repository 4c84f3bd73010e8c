// Links one engine and uses none of it: what the linker records as needed is the engine's closure.
int main() {
    return 0;
}
