# For habit: the same targets as the scripts under tools/.
.PHONY: run test
run:
	tools/run
test:
	tools/test
