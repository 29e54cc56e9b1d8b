# Thin wrapper over the scripts the README names.
.PHONY: all demo test native clean
all:
	scripts/build
demo:
	scripts/demo
test:
	scripts/test
native:
	scripts/test-native
clean:
	rm -rf build build-native
