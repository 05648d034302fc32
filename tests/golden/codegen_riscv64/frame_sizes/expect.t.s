	.text
	.globl	f2032
f2032:
	addi	sp, sp, -2032
	sd	ra, 2024(sp)
	sd	s0, 2016(sp)
	addi	s0, sp, 2032
	li	a0, 0
	ld	ra, 2024(sp)
	ld	s0, 2016(sp)
	addi	sp, sp, 2032
	ret

	.globl	f2048
f2048:
	addi	sp, sp, -2048
	sd	ra, 2040(sp)
	sd	s0, 2032(sp)
	li	t6, 2048
	add	s0, sp, t6
	li	a0, 0
	ld	ra, 2040(sp)
	ld	s0, 2032(sp)
	li	t6, 2048
	add	sp, sp, t6
	ret

	.globl	f2064
f2064:
	li	t6, -2064
	add	sp, sp, t6
	li	t6, 2056
	add	t6, sp, t6
	sd	ra, 0(t6)
	li	t6, 2048
	add	t6, sp, t6
	sd	s0, 0(t6)
	li	t6, 2064
	add	s0, sp, t6
	li	a0, 0
	li	t6, 2056
	add	t6, sp, t6
	ld	ra, 0(t6)
	li	t6, 2048
	add	t6, sp, t6
	ld	s0, 0(t6)
	li	t6, 2064
	add	sp, sp, t6
	ret

	.section .note.GNU-stack,"",@progbits
